#include "net/server/ListenHub.h"

#include "docmodel/Path.h"
#include "net/Wire.h"

#include <map>
#include <vector>

namespace net {

using lexaro::net::ListenResponse;

struct ListenHub::Entry {
    struct Subscriber {
        uint64_t id;
        uint64_t target;
        std::shared_ptr<ListenSink> sink;
        bool waiting; // registered before the first result: gets the whole of it
    };

    std::string key;
    std::mutex mutex;
    backend::Store::ListenerId listener = 0;
    bool isQuery = false;
    bool ordered = false;
    bool ready = false;
    std::vector<Subscriber> subscribers;
    // Document: the last result as sent. Query: the last rows, and their order.
    ListenBody document;
    std::map<std::string, docs::Map> rows;
    std::vector<std::string> order;
    ListenBody whole; // the rows as a first result, built when first asked

    static ListenBody serialized(const ListenResponse& response) {
        return std::make_shared<const std::string>(response.SerializeAsString());
    }

    ListenBody wholeLocked() {
        if (whole)
            return whole;
        auto r = std::make_unique<ListenResponse>();
        auto* q = r->mutable_query();
        q->set_reset(true);
        auto add = [&](const std::string& path, const docs::Map& data) {
            auto* d = q->add_changed();
            d->set_path(path);
            d->set_data(encode(data));
        };
        if (ordered) {
            for (const auto& path : order) {
                add(path, rows.at(path));
                q->add_order(path);
            }
        } else {
            for (const auto& [path, data] : rows)
                add(path, data);
        }
        whole = serialized(*r);
        return whole;
    }

    void sendLocked(const ListenBody& change) {
        for (auto& s : subscribers) {
            if (s.waiting) {
                s.waiting = false;
                s.sink->send(s.target, isQuery ? wholeLocked() : document);
            } else if (change) {
                s.sink->send(s.target, change);
            }
        }
    }

    void documentChanged(const std::optional<docs::Map>& data) {
        ListenResponse r;
        r.mutable_document()->set_exists(data.has_value());
        if (data)
            r.mutable_document()->set_data(encode(*data));
        ListenBody body = serialized(r);
        std::lock_guard lock(mutex);
        document = body;
        ready = true;
        sendLocked(body);
    }

    void rowsChanged(const std::vector<backend::Document>& documents) {
        std::map<std::string, docs::Map> next;
        std::vector<std::string> nextOrder;
        for (const auto& d : documents) {
            next.emplace(d.path, d.data);
            if (ordered)
                nextOrder.push_back(d.path);
        }
        std::lock_guard lock(mutex);
        ListenResponse r;
        auto* q = r.mutable_query();
        for (const auto& [path, data] : next) {
            auto before = rows.find(path);
            if (before == rows.end() || !(before->second == data)) {
                auto* d = q->add_changed();
                d->set_path(path);
                d->set_data(encode(data));
            }
        }
        for (const auto& [path, data] : rows)
            if (!next.count(path))
                q->add_removed(path);
        const bool changed = q->changed_size() > 0 || q->removed_size() > 0 || nextOrder != order;
        for (const auto& path : nextOrder)
            q->add_order(path);
        rows = std::move(next);
        order = std::move(nextOrder);
        whole.reset();
        ready = true;
        sendLocked(changed ? serialized(r) : nullptr);
    }
};

std::optional<backend::Query> toQuery(const lexaro::net::QuerySpec& spec, std::string* error) {
    if (!docs::isCollectionPath(spec.collection())) {
        *error = "Invalid collection path: \"" + spec.collection() + "\"";
        return std::nullopt;
    }
    if (spec.has_limit() && spec.limit() < 0) {
        *error = "Invalid query limit: " + std::to_string(spec.limit());
        return std::nullopt;
    }
    backend::Query q;
    q.collection = spec.collection();
    for (const auto& f : spec.equal()) {
        auto value = decode(f.value());
        if (!value) {
            *error = "Invalid filter value for \"" + f.field() + "\"";
            return std::nullopt;
        }
        q.equal.emplace_back(f.field(), std::move(*value));
    }
    if (!spec.order_by_descending().empty())
        q.orderByDescending = spec.order_by_descending();
    if (spec.has_limit())
        q.limit = size_t(spec.limit());
    return q;
}

ListenHub::~ListenHub() {
    for (const auto& [key, entry] : entries_)
        store_.removeListener(entry->listener);
}

uint64_t ListenHub::subscribe(const lexaro::net::AddTarget& add, const std::shared_ptr<ListenSink>& sink,
                              std::string* error) {
    std::optional<backend::Query> query;
    std::string key;
    if (add.has_query()) {
        query = toQuery(add.query(), error);
        if (!query)
            return 0;
        key = "q" + add.query().SerializeAsString();
    } else {
        if (!docs::isDocumentPath(add.document())) {
            *error = "Invalid document path: \"" + add.document() + "\"";
            return 0;
        }
        key = "d" + add.document();
    }

    std::lock_guard lock(mutex_);
    auto& entry = entries_[key];
    if (!entry) {
        auto created = std::make_shared<Entry>();
        created->key = key;
        created->isQuery = query.has_value();
        created->ordered = query && query->orderByDescending;
        backend::Status status;
        created->listener =
            query ? store_.listenQuery(
                        *query,
                        [created](const std::vector<backend::Document>& rows) { created->rowsChanged(rows); },
                        &status)
                  : store_.listenDocument(
                        add.document(),
                        [created](const std::optional<docs::Map>& data) { created->documentChanged(data); },
                        &status);
        if (created->listener == 0) {
            entries_.erase(key);
            *error = status.error.empty() ? "The listener could not be added" : status.error;
            return 0;
        }
        entry = created;
    }
    const uint64_t id = nextSubscription_++;
    bySubscription_.emplace(id, entry);
    std::lock_guard entryLock(entry->mutex);
    entry->subscribers.push_back({id, add.target_id(), sink, true});
    if (entry->ready)
        entry->sendLocked(nullptr);
    return id;
}

void ListenHub::unsubscribe(uint64_t subscription) {
    std::lock_guard lock(mutex_);
    auto it = bySubscription_.find(subscription);
    if (it == bySubscription_.end())
        return;
    const std::shared_ptr<Entry> entry = it->second;
    bySubscription_.erase(it);
    bool unused = false;
    {
        std::lock_guard entryLock(entry->mutex);
        std::erase_if(entry->subscribers, [&](const auto& s) { return s.id == subscription; });
        unused = entry->subscribers.empty();
    }
    if (!unused)
        return;
    entries_.erase(entry->key);
    store_.removeListener(entry->listener);
}

} // namespace net
