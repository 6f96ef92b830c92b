#include "net/server/ListenHub.h"

#include "docmodel/Path.h"
#include "net/Wire.h"
#include "net/server/FairQueue.h"
#include "net/server/ListenBudget.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace net {

using lexaro::net::ListenResponse;

namespace {

ListenBody serialized(const ListenResponse& response) {
    return std::make_shared<const std::string>(response.SerializeAsString());
}

// A large query result goes compressed as a whole: its rows repeat their fields' names and values,
// and every client of a game gets every player's row of the players online.
ListenBody serializedQuery(ListenResponse& response) {
    auto* q = response.mutable_query();
    if (q->ByteSizeLong() >= kDeflateFrom) {
        if (auto packed = deflated(q->SerializeAsString()); packed && packed->size() < q->ByteSizeLong()) {
            q->Clear();
            q->set_packed(std::move(*packed));
        }
    }
    return serialized(response);
}

// What the store's listener keeps of the query `add` asks: every filter as it was sent.
int64_t storedQueryBytes(const lexaro::net::AddTarget& add) {
    if (!add.has_query())
        return 0;
    const auto& spec = add.query();
    int64_t bytes =
        int64_t(sizeof(backend::Query) + spec.collection().size() + spec.order_by_descending().size());
    for (const auto& f : spec.equal())
        bytes += int64_t(sizeof(decltype(backend::Query::equal)::value_type) + f.field().size() +
                         f.value().size());
    return bytes;
}

} // namespace

// One watched document or query. The store's callbacks note the latest result and what changed
// since the last message; flush() turns that into one message for every subscriber.
struct ListenHub::Entry {
    struct Subscriber {
        uint64_t id;
        uint64_t target;
        std::shared_ptr<ListenSink> sink;
        bool waiting; // has had no result yet: gets the whole of it
    };
    struct Row {
        backend::DocumentData data; // shared with the store: an unchanged row compares by pointer
        uint64_t seen = 0;          // the last noting that found it in the result
    };

    // Counts what the entry holds in `usage`: its own state, and the results it keeps, which the
    // streams that queue them share.
    explicit Entry(std::shared_ptr<ListenUsage> counted) : usage(std::move(counted)) {}
    ~Entry() {
        usage->bytes.fetch_sub(ownBytes, std::memory_order_relaxed);
        for (const auto& body : {document, whole})
            if (body)
                usage->releaseShared(body.get());
    }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    const std::shared_ptr<ListenUsage> usage;
    std::string key;
    backend::Store::ListenerId listener = 0;
    bool registering = false; // its store listener is being added; guarded by the hub's lock
    bool isQuery = false;
    bool ordered = false;

    // Held while results go out, so that they leave in order and none after an unsubscription;
    // taken before `mutex`, which guards the state below and is never held while sending.
    std::mutex sending;
    std::mutex mutex;
    bool ready = false;   // a result was sent
    bool pending = false; // a noted result waits to be sent, the entry queued in the hub's sender
    bool held = false;    // pending, held back by the pacing until its time
    std::chrono::steady_clock::time_point sentAt; // its last change to every subscriber
    std::vector<Subscriber> subscribers;
    // Document: the last result as sent, and the one to send.
    ListenBody document;
    std::optional<docs::Map> nextDocument;
    // Query: the latest rows and their order, and what changed since the last message.
    std::map<std::string, Row> rows;
    std::vector<std::string> order;
    uint64_t notings = 0;
    std::set<std::string> changed;
    std::set<std::string> removed;
    bool orderChanged = false;
    ListenBody whole; // the rows as a first result, built when first asked while nothing waits
    // Bytes of its own counted in `usage`: its key twice (here and in the hub's map) and the query
    // the store's listener keeps, then each row's place and path; the rows' data is the store's.
    int64_t ownBytes = 0;

    static int64_t rowBytes(const std::string& path) {
        return int64_t(sizeof(std::map<std::string, Row>::value_type) + 4 * sizeof(void*) + path.size());
    }
    static int64_t orderBytes(const std::vector<std::string>& paths) {
        int64_t bytes = int64_t(paths.capacity() * sizeof(std::string));
        for (const auto& path : paths)
            bytes += int64_t(path.size());
        return bytes;
    }

    // Under `mutex`, or before anyone else sees the entry.
    void count(int64_t bytes) {
        ownBytes += bytes;
        usage->bytes.fetch_add(bytes, std::memory_order_relaxed);
    }
    // Under `mutex`: keeps `next` in `slot`, counted once with every stream that queues it.
    void keep(ListenBody& slot, ListenBody next) {
        if (slot)
            usage->releaseShared(slot.get());
        slot = std::move(next);
        if (slot)
            usage->holdShared(slot.get(), int64_t(slot->size()));
    }

    // Whether the entry is to be queued: it has something to send and is not queued already.
    bool noteDocument(const std::optional<docs::Map>& data) {
        std::lock_guard lock(mutex);
        nextDocument = data;
        return !std::exchange(pending, true);
    }

    bool noteRows(const std::vector<backend::Document>& documents) {
        std::lock_guard lock(mutex);
        const uint64_t noting = ++notings;
        auto noteChanged = [&](const std::string& path) {
            changed.insert(path);
            removed.erase(path);
        };
        auto noteRemoved = [&](std::map<std::string, Row>::iterator row) {
            changed.erase(row->first);
            removed.insert(row->first);
            count(-rowBytes(row->first));
            return rows.erase(row);
        };
        if (!ordered) {
            // Unordered results come in path order, as the rows are kept: one walk over both.
            auto row = rows.begin();
            for (const auto& d : documents) {
                while (row != rows.end() && row->first < d.path)
                    row = noteRemoved(row);
                if (row != rows.end() && row->first == d.path) {
                    if (!(row->second.data == d.data)) {
                        row->second.data = d.data;
                        noteChanged(d.path);
                    }
                } else {
                    row = rows.emplace_hint(row, d.path, Row{d.data, noting});
                    count(rowBytes(d.path));
                    noteChanged(d.path);
                }
                row->second.seen = noting;
                ++row;
            }
            while (row != rows.end())
                row = noteRemoved(row);
        } else {
            for (const auto& d : documents) {
                auto [row, fresh] = rows.try_emplace(d.path);
                if (fresh)
                    count(rowBytes(d.path));
                if (fresh || !(row->second.data == d.data)) {
                    row->second.data = d.data;
                    noteChanged(d.path);
                }
                row->second.seen = noting;
            }
            for (auto row = rows.begin(); row != rows.end();)
                row = row->second.seen == noting ? std::next(row) : noteRemoved(row);
        }
        if (ordered) {
            std::vector<std::string> next;
            next.reserve(documents.size());
            for (const auto& d : documents)
                next.push_back(d.path);
            if (next != order) {
                count(orderBytes(next) - orderBytes(order));
                order = std::move(next);
                orderChanged = true;
            }
        }
        if (noting > 1 && changed.empty() && removed.empty() && !orderChanged)
            return false;
        keep(whole, nullptr);
        return !std::exchange(pending, true);
    }

    void addDocument(lexaro::net::QueryChange* q, const std::string& path) const {
        auto* d = q->add_changed();
        d->set_path(path);
        d->set_deflated(encodeForListeners(rows.at(path).data, d->mutable_data()));
    }

    // Each changed document's place in the result, in the order they are listed.
    void addPositions(lexaro::net::QueryChange* q) const {
        std::unordered_map<std::string_view, uint32_t> place;
        place.reserve(order.size());
        for (size_t i = 0; i < order.size(); ++i)
            place.emplace(order[i], uint32_t(i));
        for (const auto& path : changed)
            q->add_position(place.count(path) ? place.at(path) : uint32_t(order.size()));
    }

    ListenBody wholeLocked() {
        if (!whole)
            keep(whole, wholeOf(rows, order));
        return whole;
    }

    // The rows as a first result. Reads nothing of the entry but `ordered`, set before anyone sees
    // it, so that it can run with `mutex` let go.
    ListenBody wholeOf(const std::map<std::string, Row>& from,
                       const std::vector<std::string>& inOrder) const {
        ListenResponse r;
        auto* q = r.mutable_query();
        q->set_reset(true);
        auto add = [&](const std::string& path) {
            auto* d = q->add_changed();
            d->set_path(path);
            d->set_deflated(encodeForListeners(from.at(path).data, d->mutable_data()));
        };
        if (ordered) {
            for (const auto& path : inOrder) {
                add(path);
                q->add_order(path);
            }
        } else {
            for (const auto& [path, row] : from)
                add(path);
        }
        return serializedQuery(r);
    }

    // Under `sending`, for a query with subscribers waiting: the whole result as of the last noting,
    // built and compressed with `mutex` let go (a large result takes milliseconds), so that the
    // commit that notes the next change, and whoever waits for that commit, does not wait for it.
    // Kept as `whole`, which wholeLocked() then hands out; dropped when a noting came in while it was
    // built, which leaves `whole` to be built under `mutex` from the rows that noting left.
    void buildWholeAhead() {
        std::map<std::string, Row> rowsThen;
        std::vector<std::string> orderThen;
        uint64_t notingThen = 0;
        {
            std::lock_guard lock(mutex);
            if (!isQuery || whole ||
                std::none_of(subscribers.begin(), subscribers.end(), [](const auto& s) { return s.waiting; }))
                return;
            rowsThen = rows;
            orderThen = order;
            notingThen = notings;
        }
        ListenBody built = wholeOf(rowsThen, orderThen);
        std::lock_guard lock(mutex);
        if (notings == notingThen && !whole)
            keep(whole, std::move(built));
    }

    struct Outgoing {
        uint64_t target;
        std::shared_ptr<ListenSink> sink;
        ListenBody body;
    };

    // Under `mutex`: the whole result for those who wait, `change` for the others when there is one.
    std::vector<Outgoing> outgoingLocked(const ListenBody& change) {
        std::vector<Outgoing> out;
        out.reserve(subscribers.size());
        for (auto& s : subscribers) {
            if (s.waiting) {
                s.waiting = false;
                out.push_back({s.target, s.sink, isQuery ? wholeLocked() : document});
            } else if (change) {
                out.push_back({s.target, s.sink, change});
            }
        }
        return out;
    }

    static void send(const std::vector<Outgoing>& out) {
        for (const auto& o : out)
            o.sink->send(o.target, o.body);
    }

    // On the sending thread: when an entry shared by many, which sent a change less than a pacing
    // period ago, is to be sent; nullopt to send it now, also when it comes back from being held.
    std::optional<std::chrono::steady_clock::time_point> holdUntil(const ListenPacing& pacing) {
        std::lock_guard lock(mutex);
        if (std::exchange(held, false) || subscribers.size() < pacing.from)
            return std::nullopt;
        const auto due = sentAt + pacing.every;
        if (std::chrono::steady_clock::now() >= due)
            return std::nullopt;
        held = true;
        return due;
    }

    // Sends the result to new subscribers, unless a noted one will soon reach them with the others.
    void serveWaiting() {
        std::lock_guard inOrder(sending);
        buildWholeAhead();
        std::vector<Outgoing> out;
        {
            std::lock_guard lock(mutex);
            if (!ready || pending)
                return;
            out = outgoingLocked(nullptr);
        }
        send(out);
    }

    // Sends what was noted: the change to those who have a result, the whole to those who wait.
    void flush() {
        std::lock_guard inOrder(sending);
        buildWholeAhead();
        std::vector<Outgoing> out;
        {
            std::lock_guard lock(mutex);
            if (!pending)
                return;
            pending = false;
            ready = true;
            sentAt = std::chrono::steady_clock::now();
            ListenBody change;
            if (!isQuery) {
                ListenResponse r;
                r.mutable_document()->set_exists(nextDocument.has_value());
                if (nextDocument)
                    r.mutable_document()->set_deflated(
                        encodeForListeners(*nextDocument, r.mutable_document()->mutable_data()));
                nextDocument.reset();
                change = serialized(r);
                keep(document, change);
            } else {
                const bool anyChange = !changed.empty() || !removed.empty() || orderChanged;
                const bool anyReady = std::any_of(subscribers.begin(), subscribers.end(),
                                                  [](const auto& s) { return !s.waiting; });
                if (anyChange && anyReady) {
                    ListenResponse r;
                    auto* q = r.mutable_query();
                    for (const auto& path : changed)
                        addDocument(q, path);
                    for (const auto& path : removed)
                        q->add_removed(path);
                    if (ordered)
                        addPositions(q);
                    change = serializedQuery(r);
                }
                changed.clear();
                removed.clear();
                orderChanged = false;
            }
            out = outgoingLocked(change);
        }
        send(out);
    }
};

std::optional<backend::Query> toQuery(const lexaro::net::QuerySpec& spec, std::string* error) {
    if (!docs::isCollectionPath(spec.collection())) {
        *error = "Invalid collection path: \"" + clipped(spec.collection()) + "\"";
        return std::nullopt;
    }
    if (spec.has_limit() && spec.limit() < 0) {
        *error = "Invalid query limit: " + std::to_string(spec.limit());
        return std::nullopt;
    }
    // The store checks each row against every filter: a field asked twice adds work and nothing else.
    std::set<std::string_view> fields;
    for (const auto& f : spec.equal()) {
        if (!fields.insert(f.field()).second) {
            *error = "Queries name a filter's field once, not \"" + clipped(f.field()) + "\" again";
            return std::nullopt;
        }
    }
    backend::Query q;
    q.collection = spec.collection();
    for (const auto& f : spec.equal()) {
        auto value = decode(f.value());
        if (!value) {
            *error = "Invalid filter value for \"" + clipped(f.field()) + "\"";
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

std::optional<std::string> targetKey(const lexaro::net::AddTarget& add, std::string* error) {
    if (!add.has_query()) {
        if (!docs::isDocumentPath(add.document())) {
            *error = "Invalid document path: \"" + clipped(add.document()) + "\"";
            return std::nullopt;
        }
        return "d" + add.document();
    }
    const auto query = toQuery(add.query(), error);
    if (!query)
        return std::nullopt;
    std::vector<std::pair<std::string, std::string>> equal;
    equal.reserve(query->equal.size());
    for (const auto& [field, value] : query->equal)
        equal.emplace_back(field, encode(value));
    std::sort(equal.begin(), equal.end());
    lexaro::net::QuerySpec canonical;
    canonical.set_collection(query->collection);
    for (auto& [field, value] : equal) {
        auto* f = canonical.add_equal();
        f->set_field(std::move(field));
        f->set_value(std::move(value));
    }
    canonical.set_order_by_descending(query->orderByDescending.value_or(std::string()));
    if (query->limit) {
        canonical.set_has_limit(true);
        canonical.set_limit(int64_t(*query->limit));
    }
    return "q" + canonical.SerializeAsString();
}

class ListenHub::Registrar {
public:
    void post(const std::string& address, uint64_t stream, std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push(address, stream, std::move(job));
        }
        // One turn per job: each runs whichever job is next by the turns of jobs_.
        thread_.post([this] { runNext(); });
    }

    // Returns once every job posted before it has run.
    void stop() { thread_.stop(); }

private:
    void runNext() {
        std::optional<std::function<void()>> job;
        {
            std::lock_guard lock(mutex_);
            job = jobs_.take();
        }
        (*job)();
    }

    std::mutex mutex_;
    FairQueueBy<std::string, FairQueue<uint64_t, std::function<void()>>> jobs_; // by address, then stream
    backend::Worker thread_{"lx-register"}; // last: it takes turns once the rest is built
};

ListenHub::ListenHub(backend::Store& store, MemoryGiveBack* memory, std::shared_ptr<ListenUsage> usage,
                     ListenPacing pacing)
    : store_(store), memory_(memory), usage_(usage ? std::move(usage) : std::make_shared<ListenUsage>()),
      sender_(
          "lx-listen-send", [this](std::vector<std::shared_ptr<Entry>>& queued) { send(queued); }, 1,
          backend::AtStop::DropQueued),
      pacing_(pacing), registrar_(std::make_unique<Registrar>()) {
    pacer_.post([this] { releaseHeld(); });
}

ListenHub::~ListenHub() {
    {
        std::lock_guard lock(heldMutex_);
        stopping_ = true;
        heldChanged_.notify_all();
    }
    pacer_.stop();
    registrar_->stop();
    decltype(entries_) entries;
    {
        std::lock_guard lock(mutex_);
        entries.swap(entries_);
    }
    // Each removal waits for its listener's call in progress, which takes no lock of the hub's.
    for (const auto& [key, entry] : entries)
        store_.removeListener(entry->listener);
    sender_.stop();
}

void ListenHub::schedule(const std::shared_ptr<Entry>& entry) {
    sender_.post(entry);
}

void ListenHub::send(std::vector<std::shared_ptr<Entry>>& queued) {
    for (auto& entry : queued) {
        if (const auto due = entry->holdUntil(pacing_)) {
            std::lock_guard lock(heldMutex_);
            // The first to come due is the one waited for.
            const auto at = held_.emplace(*due, std::move(entry));
            if (at == held_.begin())
                heldChanged_.notify_all();
            continue;
        }
        entry->flush();
        entry.reset();
    }
}

void ListenHub::releaseHeld() {
    std::unique_lock lock(heldMutex_);
    while (!stopping_) {
        if (held_.empty()) {
            heldChanged_.wait(lock);
        } else if (const auto due = held_.begin()->first; std::chrono::steady_clock::now() < due) {
            heldChanged_.wait_until(lock, due);
        } else {
            sender_.post(std::move(held_.begin()->second));
            held_.erase(held_.begin());
        }
    }
}

void ListenHub::post(const std::string& address, uint64_t stream, std::function<void()> job) {
    registrar_->post(address, stream, std::move(job));
}

uint64_t ListenHub::subscribe(const lexaro::net::AddTarget& add, const std::shared_ptr<ListenSink>& sink,
                              std::string* error) {
    auto canonical = targetKey(add, error);
    if (!canonical)
        return 0;
    const std::string key = std::move(*canonical);
    std::optional<backend::Query> query;
    if (add.has_query())
        query = toQuery(add.query(), error);

    std::unique_lock lock(mutex_);
    std::shared_ptr<Entry> entry;
    // Another subscriber's store listener for the same target is being added: it serves this one too.
    registered_.wait(lock, [&] {
        auto it = entries_.find(key);
        return it == entries_.end() || !it->second->registering;
    });
    if (auto it = entries_.find(key); it != entries_.end())
        entry = it->second;
    if (!entry) {
        // The store reads the first result while other clients' subscriptions go on.
        auto created = std::make_shared<Entry>(usage_);
        created->registering = true;
        entries_.emplace(key, created);
        lock.unlock();
        created->key = key;
        created->count(int64_t(sizeof(Entry) + 2 * key.size()) + storedQueryBytes(add));
        created->isQuery = query.has_value();
        created->ordered = query && query->orderByDescending;
        backend::Status status;
        std::weak_ptr<Entry> weak = created;
        const auto listener = query ? store_.listenQuery(
                                          *query,
                                          [this, weak](const std::vector<backend::Document>& rows) {
                                              if (auto e = weak.lock(); e && e->noteRows(rows))
                                                  schedule(e);
                                          },
                                          &status)
                                    : store_.listenDocument(
                                          add.document(),
                                          [this, weak](const std::optional<docs::Map>& data) {
                                              if (auto e = weak.lock(); e && e->noteDocument(data))
                                                  schedule(e);
                                          },
                                          &status);
        lock.lock();
        created->listener = listener;
        created->registering = false;
        registered_.notify_all();
        if (listener == 0) {
            entries_.erase(key);
            *error = status.error.empty() ? "The listener could not be added" : status.error;
            return 0;
        }
        entry = created;
    }
    const uint64_t id = nextSubscription_++;
    bySubscription_.emplace(id, entry);
    {
        std::lock_guard entryLock(entry->mutex);
        sink->watching(entry, entry->ownBytes);
        entry->subscribers.push_back({id, add.target_id(), sink, true});
    }
    const std::shared_ptr<Entry> added = entry;
    lock.unlock();
    added->serveWaiting();
    return id;
}

void ListenHub::unsubscribe(uint64_t subscription) {
    std::unique_lock lock(mutex_);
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
    if (unused)
        entries_.erase(entry->key); // a new subscriber to the same target gets an entry of its own
    lock.unlock();
    // Waits for the store's call to the entry in progress, if any, without holding up the hub.
    if (unused)
        store_.removeListener(entry->listener);
    {
        // Results already on their way leave before this returns.
        std::lock_guard inOrder(entry->sending);
    }
    if (unused && memory_)
        memory_->request();
}

} // namespace net
