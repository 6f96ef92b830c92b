/*
 * A test double for the document store. Reads, queries and listeners pass through to a
 * LocalDocumentStore built on an in-memory backend Store, while the test's own writes go straight
 * to that backend Store. Each listener callback is wrapped to note its first delivery, and it is
 * kept in listeners_ with a shared alive flag, so the fake can later push errors to live listeners
 * and count the ones still waiting. One-shot reads are logged and counted until answered, and
 * failNextRead can make one of them fail. Injected failures and errors are posted through the
 * main-thread poster instead of being called inline.
 */
#include "tests/support/FakeDocumentStore.h"

#include "backend/store/Store.h"
#include "docmodel/Path.h"
#include "platform/MainThread.h"
#include "platform/local/LocalDocumentStore.h"

#include <QtDebug>

namespace lexaro::test {

using platform::DocumentSnapshot;
using platform::StoreError;

namespace {

// `callback`, setting `delivered` once it has run the first time.
template <typename Callback> Callback markingDelivered(Callback callback, std::shared_ptr<bool> delivered) {
    // The wrapped callback runs before the flag is set, so pendingDeliveryCount still counts the
    // listener while its first callback is running. The flag is set again on every later call,
    // which changes nothing.
    return [callback = std::move(callback), delivered = std::move(delivered)](const auto& result,
                                                                              const auto& error) {
        callback(result, error);
        *delivered = true;
    };
}

// `callback`, counted in `unanswered` until it runs.
template <typename Callback>
Callback countedUntilAnswered(Callback callback, const std::shared_ptr<int>& unanswered) {
    // The count rises when the read starts and falls only after the callback returns. A callback
    // that is never invoked therefore stays counted. The lambda holds its own copy of the shared
    // pointer, so the counter stays valid even if the store is destroyed before the answer
    // arrives.
    ++*unanswered;
    return [callback = std::move(callback), unanswered](const auto& result, const auto& error) {
        callback(result, error);
        --*unanswered;
    };
}

} // namespace

// local_ is built on *store_, so store_ must be initialized first. The header declares them in
// that order, which also destroys local_ before store_.
FakeDocumentStore::FakeDocumentStore()
    : store_(backend::Store::inMemory()), local_(std::make_unique<platform::LocalDocumentStore>(*store_)),
      poster_(std::make_unique<platform::MainThreadPoster>()) {}

// Marks every tracked listener dead, so any delivery already posted by emitListenerError skips its
// callback when it runs after the store is gone.
FakeDocumentStore::~FakeDocumentStore() {
    for (auto& l : listeners_)
        *l.alive = false;
}

platform::ListenerRegistration
FakeDocumentStore::track(const QString& target, platform::ListenerRegistration inner, Listener listener) {
    // track fills in the target and a fresh alive flag. The Listener passed in leaves both empty.
    listener.target = target;
    listener.alive = std::make_shared<bool>(true);
    auto alive = listener.alive;
    // Removed listeners are dropped only here, when a later listener is added. Until then they
    // stay in listeners_, and every count and emit skips them by their alive flag.
    std::erase_if(listeners_, [](const Listener& l) { return !*l.alive; });
    listeners_.push_back(std::move(listener));
    // The flag is cleared before the inner listener is removed, so activeListenerCount drops at
    // once and emitListenerError stops reaching this listener.
    return platform::ListenerRegistration([inner, alive]() mutable {
        *alive = false;
        inner.remove();
    });
}

platform::ListenerRegistration FakeDocumentStore::addDocumentListener(const QString& path,
                                                                      platform::DocumentCallback callback) {
    auto delivered = std::make_shared<bool>(false);
    callback = markingDelivered(std::move(callback), delivered);
    // The same wrapped callback goes to the local store and into the Listener record. Both real
    // snapshots and injected errors therefore set the one shared delivered flag.
    auto inner = local_->addDocumentListener(path, callback);
    // Only onDocument is set for a document listener. emitListenerError uses that to tell document
    // listeners from query listeners.
    return track(path, inner, Listener{{}, {}, delivered, std::move(callback), {}});
}

platform::ListenerRegistration FakeDocumentStore::addQueryListener(const platform::Query& query,
                                                                   platform::QueryCallback callback) {
    auto delivered = std::make_shared<bool>(false);
    callback = markingDelivered(std::move(callback), delivered);
    auto inner = local_->addQueryListener(query, callback);
    // Query listeners are keyed by the query's collection alone. emitListenerError and
    // activeListenerCount therefore treat every query on one collection as the same target,
    // whatever its other terms.
    return track(query.collection(), inner, Listener{{}, {}, delivered, {}, std::move(callback)});
}

// Consumes the armed failure, so the read after this one succeeds unless failNextRead is called
// again. Calling failNextRead twice before a read keeps only the later message.
std::optional<StoreError> FakeDocumentStore::takeReadFailure() {
    if (!nextReadFailure_)
        return std::nullopt;
    StoreError e{*nextReadFailure_};
    nextReadFailure_.reset();
    return e;
}

void FakeDocumentStore::getDocument(const QString& path, platform::DocumentCallback callback) {
    // The read is logged before the failure check, so failed reads appear in readLog as well.
    reads_.append(path);
    callback = countedUntilAnswered(std::move(callback), unansweredReads_);
    if (auto error = takeReadFailure()) {
        // A failed document read still gets a snapshot naming its path and the path's last
        // segment, with false and empty values for the remaining fields.
        DocumentSnapshot snapshot{
            path, QString::fromStdString(docs::lastSegment(path.toStdString())), false, {}, {}};
        // The counted wrapper is posted here, so unansweredReads_ falls only when this posted call
        // runs.
        poster_->post([callback, snapshot, error] { callback(snapshot, error); });
        return;
    }
    local_->getDocument(path, std::move(callback));
}

void FakeDocumentStore::getDocuments(const platform::Query& query, platform::QueryCallback callback) {
    reads_.append(query.collection());
    callback = countedUntilAnswered(std::move(callback), unansweredReads_);
    if (auto error = takeReadFailure()) {
        // A failed query read delivers a default-constructed result together with the error.
        poster_->post([callback, error] { callback({}, error); });
        return;
    }
    local_->getDocuments(query, std::move(callback));
}

namespace {
// Logs the backend's error text together with the path and returns the outcome, so a bad write
// warns without stopping the test.
bool check(const backend::Status& status, const QString& path) {
    if (!status.ok())
        qWarning("FakeDocumentStore: %s (%s)", status.error.c_str(), qPrintable(path));
    return status.ok();
}
} // namespace

bool FakeDocumentStore::setDocument(const QString& path, const docs::Map& data) {
    // Writes bypass local_ and go to the backend store that local_ wraps.
    return check(store_->set(path.toStdString(), data), path);
}

bool FakeDocumentStore::mergeDocument(const QString& path, const docs::Map& fields) {
    return check(store_->merge(path.toStdString(), fields), path);
}

bool FakeDocumentStore::removeDocument(const QString& path) {
    return check(store_->remove(path.toStdString()), path);
}

void FakeDocumentStore::failNextRead(const QString& message) {
    nextReadFailure_ = message;
}

// Only live listeners whose target matches exactly receive the error, and none are unregistered.
// The Listener is copied into each posted call, and its alive flag is checked again when the call
// runs. A listener removed between the emit and the delivery therefore gets nothing.
void FakeDocumentStore::emitListenerError(const QString& pathOrCollection, const QString& message) {
    for (const auto& l : listeners_) {
        if (!*l.alive || l.target != pathOrCollection)
            continue;
        const StoreError error{message};
        if (l.onDocument) {
            // Document listeners get the same kind of snapshot a failed read gets, built from the
            // listener's target path.
            DocumentSnapshot snapshot{
                l.target, QString::fromStdString(docs::lastSegment(l.target.toStdString())), false, {}, {}};
            poster_->post([l, snapshot, error] {
                if (*l.alive)
                    l.onDocument(snapshot, error);
            });
        } else {
            poster_->post([l, error] {
                if (*l.alive)
                    l.onQuery({}, error);
            });
        }
    }
}

int FakeDocumentStore::activeListenerCount(const QString& pathOrCollection) const {
    return int(std::count_if(listeners_.begin(), listeners_.end(), [&](const Listener& l) {
        // An empty argument counts every live listener.
        return *l.alive && (pathOrCollection.isEmpty() || l.target == pathOrCollection);
    }));
}

int FakeDocumentStore::pendingDeliveryCount() const {
    // Adds the reads whose callbacks have not finished to the live listeners that have not yet
    // been called once. For example, two outstanding reads and one new listener give 3. A listener
    // that has received only an injected error counts as delivered.
    return *unansweredReads_ + int(std::count_if(listeners_.begin(), listeners_.end(), [](const Listener& l) {
        return *l.alive && !*l.delivered;
    }));
}

} // namespace lexaro::test
