/*
 * Adapts the host's store to the app's DocumentStore interface: one-shot reads call the store at
 * once, listeners register with it, and every result, including every error, is turned into
 * DocumentSnapshot values and handed to the callback only through a posted main-thread job. The
 * shared State holds the store pointer, the poster and the ids of live store listeners;
 * registrations keep only a weak_ptr to it, so removing one after the store object is gone does
 * nothing but clear its flag. Each request gets its own `alive` flag, which deliver() tests on the
 * main thread and which removing the registration clears.
 */
#include "platform/local/LocalDocumentStore.h"

#include "backend/store/Store.h"
#include "docmodel/Path.h"
#include "platform/MainThread.h"

#include <set>

namespace platform {

// Owned through a shared_ptr so the registration closures can test through a weak_ptr whether this
// store object still exists.
struct LocalDocumentStore::State {
    explicit State(backend::Store& s) : store(&s), poster(std::make_shared<MainThreadPoster>()) {}
    backend::Store* store;
    std::shared_ptr<MainThreadPoster> poster;
    // Holds only the nonzero ids the host's store handed out; erasing an id before calling
    // removeListener makes sure each id is removed from the host's store at most once.
    std::set<backend::Store::ListenerId> listeners; // main thread only
};

namespace {

// An absent map gives exists == false and default data; the error paths use this to send an empty
// snapshot for the requested path alongside the error.
DocumentSnapshot documentSnapshot(const QString& path, const std::optional<docs::Map>& data) {
    DocumentSnapshot s;
    s.path = path;
    s.id = QString::fromStdString(docs::lastSegment(path.toStdString()));
    s.exists = data.has_value();
    if (data)
        s.data = *data;
    return s;
}

// Every document the host's query returns is marked as existing; the trailing empty initializer
// leaves the snapshot's last member at its default.
std::vector<DocumentSnapshot> querySnapshots(const std::vector<backend::Document>& documents) {
    std::vector<DocumentSnapshot> out;
    out.reserve(documents.size());
    for (const auto& d : documents)
        out.push_back({QString::fromStdString(d.path), QString::fromStdString(d.id), true, d.data, {}});
    return out;
}

// Prefers the host's own message; when it is empty the caller's fallback is used, which
// getDocument passes as an empty string, so that error may carry no text.
StoreError storeError(const std::string& message, const QString& fallback) {
    return StoreError{message.empty() ? fallback : QString::fromStdString(message)};
}

// Delivery to one registration: checked on the main thread, so nothing arrives after remove().
template <typename Callback, typename Result>
void deliver(MainThreadPoster& poster, const std::shared_ptr<bool>& alive, const Callback& callback,
             Result result, std::optional<StoreError> error) {
    // The result and error are moved into the job so they live until the main thread runs it,
    // after the caller has returned.
    poster.post([alive, callback, result = std::move(result), error = std::move(error)] {
        // Read on the main thread, so a registration removed before the job runs suppresses it.
        if (*alive)
            callback(result, error);
    });
}

} // namespace

LocalDocumentStore::LocalDocumentStore(backend::Store& store) : state_(std::make_shared<State>(store)) {}

// Unregisters every listener from the host's store before anything else so it makes no further
// calls into this object's closures, then closes the poster and clears the store pointer.
LocalDocumentStore::~LocalDocumentStore() {
    for (auto id : state_->listeners)
        state_->store->removeListener(id);
    state_->listeners.clear();
    state_->poster->close();
    state_->store = nullptr;
}

// Path validation happens before the host's store is asked; an invalid path or a refusal from the
// store both end in one error callback and an inert registration.
ListenerRegistration LocalDocumentStore::addDocumentListener(const QString& path, DocumentCallback callback) {
    auto alive = std::make_shared<bool>(true);
    auto poster = state_->poster;
    backend::Status status;
    backend::Store::ListenerId id = 0;
    const std::string p = path.toStdString();
    if (docs::isDocumentPath(p)) {
        id = state_->store->listenDocument(
            p,
            [poster, alive, callback, path](const std::optional<docs::Map>& data) {
                deliver(*poster, alive, callback, documentSnapshot(path, data), std::nullopt);
            },
            &status);
    }
    // Zero means nothing was registered: either the path was invalid and the store was never
    // asked, or the store refused and filled status.
    if (id == 0) {
        deliver(*poster, alive, callback, documentSnapshot(path, std::nullopt),
                storeError(status.error, QStringLiteral("Invalid document path: \"%1\"").arg(path)));
        // An empty weak_ptr makes the returned registration only clear the flag when removed,
        // since there is no store listener to remove.
        return registration({}, alive, 0);
    }
    // Recorded so the destructor can unregister it if the caller never removes the registration.
    state_->listeners.insert(id);
    return registration(state_, alive, id);
}

// Same shape as addDocumentListener, except the query is first converted; a conversion failure
// leaves `error` set and status untouched, so the conversion message becomes the fallback.
ListenerRegistration LocalDocumentStore::addQueryListener(const Query& query, QueryCallback callback) {
    auto alive = std::make_shared<bool>(true);
    auto poster = state_->poster;
    QString error;
    backend::Status status;
    backend::Store::ListenerId id = 0;
    if (auto q = toBackendQuery(query, &error)) {
        id = state_->store->listenQuery(
            *q,
            [poster, alive, callback](const std::vector<backend::Document>& documents) {
                deliver(*poster, alive, callback, querySnapshots(documents), std::nullopt);
            },
            &status);
    }
    if (id == 0) {
        deliver(*poster, alive, callback, std::vector<DocumentSnapshot>{}, storeError(status.error, error));
        return registration({}, alive, 0);
    }
    state_->listeners.insert(id);
    return registration(state_, alive, id);
}

// The read itself happens now, but the answer still goes through the poster, so the callback never
// runs before this method returns; the flag is never cleared and only satisfies deliver().
void LocalDocumentStore::getDocument(const QString& path, DocumentCallback callback) {
    auto alive = std::make_shared<bool>(true);
    backend::Status status;
    const std::string p = path.toStdString();
    if (!docs::isDocumentPath(p)) {
        deliver(*state_->poster, alive, callback, documentSnapshot(path, std::nullopt),
                StoreError{QStringLiteral("Invalid document path: \"%1\"").arg(path)});
        return;
    }
    auto data = state_->store->get(p, &status);
    // A failed read delivers an empty, non-existing snapshot together with the error.
    if (!status.ok()) {
        deliver(*state_->poster, alive, callback, documentSnapshot(path, std::nullopt),
                storeError(status.error, QString()));
        return;
    }
    deliver(*state_->poster, alive, callback, documentSnapshot(path, data), std::nullopt);
}

// The query is only run when conversion succeeded; either a conversion message or a failed status
// produces an empty result with the error.
void LocalDocumentStore::getDocuments(const Query& query, QueryCallback callback) {
    auto alive = std::make_shared<bool>(true);
    QString error;
    backend::Status status;
    std::vector<backend::Document> documents;
    if (auto q = toBackendQuery(query, &error))
        documents = state_->store->query(*q, &status);
    if (!error.isEmpty() || !status.ok()) {
        deliver(*state_->poster, alive, callback, std::vector<DocumentSnapshot>{},
                storeError(status.error, error));
        return;
    }
    deliver(*state_->poster, alive, callback, querySnapshots(documents), std::nullopt);
}

// Rejects a path that is not a collection and a negative limit, writing *error only in those
// cases; for a limit of -1 the message is "Invalid query limit: -1". Equality filters keep their
// order, and the order field is mapped to a descending order only. The limit is cast to size_t
// after the sign check, so a negative value never wraps to a huge size.
std::optional<backend::Query> toBackendQuery(const Query& query, QString* error) {
    if (!docs::isCollectionPath(query.collection().toStdString())) {
        *error = QStringLiteral("Invalid collection path: \"%1\"").arg(query.collection());
        return std::nullopt;
    }
    if (query.limitCount() && *query.limitCount() < 0) {
        *error = QStringLiteral("Invalid query limit: %1").arg(*query.limitCount());
        return std::nullopt;
    }
    backend::Query q;
    q.collection = query.collection().toStdString();
    for (const auto& [field, value] : query.equalFilters())
        q.equal.emplace_back(field.toStdString(), value);
    if (query.orderByField())
        q.orderByDescending = query.orderByField()->toStdString();
    if (query.limitCount())
        q.limit = size_t(*query.limitCount());
    return q;
}

// Removal clears the flag first, so posted deliveries are dropped even when the State is already
// gone; erase returning zero on a second removal keeps removeListener from being called twice for
// one id.
ListenerRegistration LocalDocumentStore::registration(const std::weak_ptr<State>& weak,
                                                      std::shared_ptr<bool> alive, uint64_t id) {
    return ListenerRegistration([weak, alive = std::move(alive), id] {
        *alive = false;
        auto state = weak.lock();
        if (state && state->store && state->listeners.erase(id))
            state->store->removeListener(id);
    });
}

} // namespace platform
