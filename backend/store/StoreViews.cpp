/*
 * Keeps live query views and document listeners in step with commits and hands them their
 * snapshots. listenQuery and listenDocument read without the exclusive lock first. Under
 * commitMutex_ and dataMutex_ they then share an existing view or document, keep the read if the
 * collection's commit count has not moved, or read again. registerLocked adds the listener, queues
 * its first delivery and takes a ticket. updateView patches a view's rows for a commit and queues
 * deliveries. deliver runs batches in ticket order through turnMutex_ and turnCv_, and defers
 * batches started from inside a listener call to a thread-local queue.
 */
#include "backend/store/StoreViews.h"
#include "backend/store/StoreImpl.h"
#include "backend/store/StoreIndex.h"
#include "backend/store/StoreQuery.h"
#include "docmodel/Json.h"
#include "docmodel/Path.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace backend::storeimpl {
namespace {

// Batches produced by commits made from inside a listener call: delivered by the same thread once
// that call returns, since the batch being delivered must finish first.
struct Owed {
    StoreImpl* store;
    Batch batch;
};
// A count above zero means this thread is running a batch. A nested batch's ticket is later than
// the current turn, so waiting for it there would never end: turn_ advances only after the current
// batch finishes.
thread_local int deliveryDepth = 0;
thread_local std::vector<Owed> owedBatches;

} // namespace

// Uses the index encodings, so views whose first filters hold different list or map values on one
// field share a slot, since those encode by kind only.
std::string filterKey(const std::string& field, const docs::Value& value) {
    std::string key;
    storeindex::appendEscaped(key, field);
    storeindex::appendValue(key, value);
    return key;
}

// Filter values go in as JSON text rather than appendValue, so list and map values are written out
// in full. Queries with equal keys share one View.
std::string viewKey(const Query& q) {
    std::string key;
    storeindex::appendEscaped(key, q.collection);
    for (const auto& [field, value] : q.equal) {
        storeindex::appendEscaped(key, field);
        storeindex::appendEscaped(key, docs::toJson(value));
    }
    key += q.orderByDescending ? "o" : "-";
    if (q.orderByDescending)
        storeindex::appendEscaped(key, *q.orderByDescending);
    // The limit follows the "o"/"-" marker or an escaped field ending in 00 01, so it cannot run
    // into the text before it.
    key += q.limit ? std::to_string(*q.limit) : "*";
    return key;
}

// Returns the first unfiltered view with neither order nor limit, which holds the whole collection
// in id order, or null when there is none.
const View* wholeCollection(const CollectionViews& views) {
    for (const auto& v : views.unfiltered)
        if (!v->query.orderByDescending && !v->query.limit)
            return v.get();
    return nullptr;
}

DocPtr heldBy(const View& view, std::string_view id) {
    const auto& rows = *view.rows;
    // A binary search by id is right only for rows in id order, such as wholeCollection's.
    auto held = std::lower_bound(rows.begin(), rows.end(), id,
                                 [](const Document& d, std::string_view key) { return d.id < key; });
    return held != rows.end() && held->id == id ? held->data.shared() : nullptr;
}

// Applies a commit's changes to a view's rows; a limited view that lost rows it cannot refill from
// what it holds reads its query again, which the indexes keep as small as the limit.
void StoreImpl::updateView(View& view, const std::vector<Change>& changes, Batch& batch) {
    const Query& q = view.query;
    std::shared_ptr<std::vector<Document>> rows;
    bool changed = false;
    bool lostRows = false;
    for (const Change& c : changes) {
        // A change that leaves the content identical needs no update or delivery.
        if (c.before && c.after && *c.before == *c.after)
            continue;
        const bool wasIn = c.before && matchesFilters(q, *c.before);
        const bool isIn = c.after && matchesFilters(q, *c.after);
        if (!wasIn && !isIn)
            continue;
        if (!rows) {
            // The last snapshot is copied only while a delivery still holds it.
            if (view.rows.use_count() == 1) {
                rows = view.rows;
            } else {
                rows = std::make_shared<std::vector<Document>>();
                // The reserve covers the case where every change is an insert. Deliveries already
                // queued keep the old vector, and later ones get view.rows.
                rows->reserve(view.rows->size() + changes.size());
                rows->assign(view.rows->begin(), view.rows->end());
            }
            view.rows = rows;
        }
        // Only a document that matched before can be held; rows in id order are searched by halves.
        auto held = rows->end();
        if (wasIn && q.orderByDescending) {
            // Ordered rows are not in id order, so the row is found by a linear search.
            held = std::find_if(rows->begin(), rows->end(), [&](const Document& d) { return d.id == c.id; });
        } else if (wasIn) {
            held = std::lower_bound(rows->begin(), rows->end(), c.id,
                                    [](const Document& d, std::string_view id) { return d.id < id; });
            if (held != rows->end() && held->id != c.id)
                held = rows->end();
        }
        // keepsPlace means the order value is unchanged, so the row's position stays right.
        if (held != rows->end() && isIn && keepsPlace(q, *c.before, *c.after)) {
            // Replaced where it stands: a limited view then has nothing to read again.
            held->data = DocumentData(c.after);
            changed = true;
            continue;
        }
        if (held != rows->end()) {
            rows->erase(held);
            // lostRows lets a limited view refill after the loop.
            changed = lostRows = true;
        }
        if (!isIn)
            continue;
        Document doc{*c.path, std::string(c.id), DocumentData(c.after)};
        // rowBefore breaks ties by id, so only another row with this id could compare equal.
        auto at = std::upper_bound(rows->begin(), rows->end(), doc,
                                   [&](const Document& a, const Document& b) { return rowBefore(q, a, b); });
        // Past the last held row of an incomplete view, documents it does not hold may come first.
        if (q.limit && (size_t(at - rows->begin()) >= *q.limit || (!view.complete && at == rows->end()))) {
            view.complete = false;
            continue;
        }
        rows->insert(at, std::move(doc));
        changed = true;
        // An insert that pushes the rows past the limit drops the last row, which still matches,
        // so the view becomes incomplete.
        if (q.limit && rows->size() > *q.limit) {
            rows->pop_back();
            view.complete = false;
        }
    }
    if (!changed)
        return;
    // complete is set false only when q.limit is set, so *q.limit is read only for limited views.
    // For example, with a limit of 10 and 9 rows left, the query runs again, and if it returns 9
    // rows the view is complete.
    if (lostRows && !view.complete && rows->size() < *q.limit) {
        *rows = runQuery(q);
        view.complete = rows->size() < *q.limit;
    }
    for (const auto& l : view.listeners)
        batch.deliveries.push_back({l, nullptr, view.rows});
}

void StoreImpl::attachView(const std::shared_ptr<View>& view) {
    CollectionViews& views = viewsByCollection_[view->query.collection];
    // Filtered views are bucketed by their first equality filter only. filterFields counts how
    // many views use each field as their first filter.
    if (view->query.equal.empty()) {
        views.unfiltered.push_back(view);
        return;
    }
    const auto& [field, value] = view->query.equal.front();
    views.byFilter[filterKey(field, value)].push_back(view);
    ++views.filterFields[field];
}

void StoreImpl::detachView(const std::shared_ptr<View>& view) {
    // Reverses attachView. The slot is found again from the same first filter.
    viewsByKey_.erase(view->key);
    auto c = viewsByCollection_.find(view->query.collection);
    if (c == viewsByCollection_.end())
        return;
    CollectionViews& views = c->second;
    if (view->query.equal.empty()) {
        std::erase(views.unfiltered, view);
    } else {
        const auto& [field, value] = view->query.equal.front();
        auto slot = views.byFilter.find(filterKey(field, value));
        if (slot != views.byFilter.end()) {
            std::erase(slot->second, view);
            if (slot->second.empty())
                views.byFilter.erase(slot);
        }
        if (--views.filterFields[field] == 0)
            views.filterFields.erase(field);
    }
    // Drops the collection's entry once nothing is left in it.
    if (views.empty())
        viewsByCollection_.erase(c);
}

// Callers hold commitMutex_ and dataMutex_ exclusively. The ticket is taken under them, so batches
// are delivered in the order they were registered under commitMutex_. The first delivery is the
// view's current rows or the last document.
Store::ListenerId StoreImpl::registerLocked(const std::shared_ptr<Listener>& listener, Batch& batch) {
    listener->id = nextId_++;
    listenersById_.emplace(listener->id, listener);
    if (listener->isQuery) {
        const std::shared_ptr<View> view = listener->view.lock();
        view->listeners.push_back(listener);
        batch.deliveries.push_back({listener, nullptr, view->rows});
    } else {
        documentListeners_[listener->path].push_back(listener);
        batch.deliveries.push_back({listener, listener->lastDocument, nullptr});
    }
    std::lock_guard turn(turnMutex_);
    batch.ticket = nextTicket_++;
    return listener->id;
}

std::optional<StoreImpl::RowsAhead> StoreImpl::rowsAhead(const Query& q, const std::string& key) const {
    {
        std::shared_lock lock(dataMutex_);
        // A view with this key already exists, so listenQuery will share it and no read is needed.
        if (viewsByKey_.count(key))
            return std::nullopt;
    }
    return readAhead(q);
}

std::optional<StoreImpl::Ahead<DocResult>> StoreImpl::documentAhead(const std::string& path) const {
    std::shared_lock lock(dataMutex_);
    if (documentListeners_.count(path))
        return std::nullopt;
    const DocPtr doc = load(path);
    return Ahead<DocResult>{
        std::make_shared<const std::optional<docs::Map>>(doc ? std::optional<docs::Map>(*doc) : std::nullopt),
        commitsTo_[commitSlot(docs::parentCollection(path))]};
}

Store::ListenerId StoreImpl::listenDocument(const std::string& path, DocumentListener callback,
                                            Status* status) {
    // isDocumentKey rejects keys starting with 0x01, so the store's own records cannot be listened
    // to.
    if (!storeindex::isDocumentKey(path)) {
        if (status)
            *status = invalidDocumentPath(path);
        return 0;
    }
    if (status)
        *status = {};
    auto listener = std::make_shared<Listener>();
    listener->path = path;
    listener->onDocument = std::move(callback);
    auto ahead = documentAhead(path);
    Batch batch;
    ListenerId id;
    {
        std::lock_guard order(commitMutex_);
        std::unique_lock lock(dataMutex_);
        auto shared = documentListeners_.find(path);
        if (shared != documentListeners_.end() && !shared->second.empty()) {
            // A new listener on a watched path takes the document the others last saw, so all of
            // them agree.
            listener->lastDocument = shared->second.back()->lastDocument;
        } else if (ahead && ahead->commits == commitsTo_[commitSlot(docs::parentCollection(path))]) {
            listener->lastDocument = std::move(ahead->result);
        } else {
            DocPtr doc = load(path);
            listener->lastDocument = std::make_shared<const std::optional<docs::Map>>(
                doc ? std::optional<docs::Map>(*doc) : std::nullopt);
        }
        id = registerLocked(listener, batch);
    }
    deliver(std::move(batch));
    return id;
}

Store::ListenerId StoreImpl::listenQuery(const Query& q, QueryListener callback, Status* status) {
    if (!docs::isCollectionPath(q.collection)) {
        if (status)
            *status = invalidCollectionPath(q.collection);
        return 0;
    }
    if (status)
        *status = {};
    auto listener = std::make_shared<Listener>();
    listener->isQuery = true;
    listener->onQuery = std::move(callback);
    const std::string key = viewKey(q);
    Batch batch;
    ListenerId id = 0;
    for (int attempt = 1;; ++attempt) {
        auto ahead = rowsAhead(q, key);
        std::lock_guard order(commitMutex_);
        std::unique_lock lock(dataMutex_);
        std::shared_ptr<View> view;
        if (auto held = viewsByKey_.find(key); held != viewsByKey_.end()) {
            view = held->second;
        } else {
            // Read again when a commit to the collection came in during the read, and under this
            // lock only when one did during each of a few reads.
            const bool stood = ahead && stands(*ahead, q);
            // continue ends the scope, releasing both locks before the next read. The final
            // attempt reads under the locks.
            if (!stood && attempt < kReadsAhead)
                continue;
            view = std::make_shared<View>();
            view->query = q;
            view->key = key;
            view->rows =
                std::make_shared<std::vector<Document>>(stood ? std::move(ahead->result) : runQuery(q));
            // For example, a limit of 5 that returns 3 rows means the view holds every match,
            // while 5 rows may leave more beyond the limit.
            view->complete = !q.limit || view->rows->size() < *q.limit;
            viewsByKey_.emplace(key, view);
            attachView(view);
        }
        listener->view = view;
        id = registerLocked(listener, batch);
        break;
    }
    deliver(std::move(batch));
    return id;
}

void StoreImpl::removeListener(ListenerId id) {
    std::shared_ptr<Listener> listener;
    {
        std::lock_guard order(commitMutex_);
        std::unique_lock lock(dataMutex_);
        auto it = listenersById_.find(id);
        if (it == listenersById_.end())
            return;
        listener = std::move(it->second);
        listenersById_.erase(it);
        if (listener->isQuery) {
            const std::shared_ptr<View> view = listener->view.lock();
            std::erase(view->listeners, listener);
            if (view->listeners.empty())
                detachView(view);
        } else if (auto slot = documentListeners_.find(listener->path); slot != documentListeners_.end()) {
            std::erase(slot->second, listener);
            if (slot->second.empty())
                documentListeners_.erase(slot);
        }
        // Checked under callMutex_ in deliverInTurn, so deliveries already queued skip this
        // listener. The wait that follows lets a running call end first, except when the listener
        // removes itself from inside its own callback.
        listener->removed = true;
    }
    // A listener removing itself from inside its own call must not wait for that call.
    if (listener->caller.load() != std::this_thread::get_id())
        std::lock_guard wait(listener->callMutex);
}

void StoreImpl::deliverInTurn(Batch& batch) {
    {
        std::unique_lock lock(turnMutex_);
        turnCv_.wait(lock, [&] { return turn_ == batch.ticket; });
    }
    struct Advance {
        StoreImpl* self;
        // Runs on any exit, a throwing callback included, so later tickets are never left blocked.
        ~Advance() {
            --deliveryDepth;
            {
                std::lock_guard lock(self->turnMutex_);
                ++self->turn_;
            }
            self->turnCv_.notify_all();
        }
    } advance{this};
    // Incremented only after the wait, so the depth counts only batches that are running.
    ++deliveryDepth;
    for (Delivery& d : batch.deliveries) {
        Listener& l = *d.listener;
        // Holding callMutex_ during the call lets removeListener on another thread wait until the
        // call is done.
        std::lock_guard call(l.callMutex);
        if (l.removed)
            continue;
        // The thread is recorded so that removal from inside the callback skips the wait on
        // callMutex_, which this thread already holds.
        l.caller = std::this_thread::get_id();
        struct ClearCaller {
            Listener& l;
            ~ClearCaller() { l.caller = std::thread::id(); }
        } clear{l};
        if (l.isQuery)
            l.onQuery(*d.rows);
        else
            l.onDocument(*d.document);
    }
}

void StoreImpl::deliver(Batch batch) {
    if (deliveryDepth > 0) {
        owedBatches.push_back({this, std::move(batch)});
        return;
    }
    deliverInTurn(batch);
    // Owed batches run once the outer batch is done, including any queued while draining.
    drainOwed();
}

void StoreImpl::drainOwed() {
    while (!owedBatches.empty()) {
        // The batch is moved out and erased before delivery, because delivering can append to
        // owedBatches.
        Owed next = std::move(owedBatches.front());
        owedBatches.erase(owedBatches.begin());
        // Each owed batch waits for its ticket at the store that made it.
        next.store->deliverInTurn(next.batch);
    }
}

} // namespace backend::storeimpl
