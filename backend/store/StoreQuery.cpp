#include "backend/store/StoreQuery.h"
#include "backend/store/StoreEscape.h"
#include "backend/store/StoreImpl.h"
#include "backend/store/StoreIndex.h"
#include "docmodel/Path.h"

#include <leveldb/iterator.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <shared_mutex>

namespace backend::storeimpl {
namespace {

// Puts the rows of an ordered query in its order and keeps its first `limit`; an unordered
// query's rows are already in id order.
void orderAndLimit(const Query& q, std::vector<Document>& rows) {
    if (!q.orderByDescending)
        return;
    const size_t n = q.limit ? std::min(*q.limit, rows.size()) : rows.size();
    std::partial_sort(rows.begin(), rows.begin() + ptrdiff_t(n), rows.end(),
                      [&](const Document& a, const Document& b) { return rowBefore(q, a, b); });
    rows.resize(n);
}

void readFailure(const leveldb::Iterator& it, std::string* failure) {
    if (failure && !it.status().ok())
        *failure = "store read failed: " + it.status().ToString();
}

} // namespace

// Every document of the collection in id order, read by one key-prefix scan; documents of nested
// collections share the prefix and are stepped over a whole subtree at a time.
std::vector<Document> StoreImpl::scanCollection(const Query& q, std::string* failure,
                                                const ReadMode& mode) const {
    std::vector<Document> out;
    const std::string prefix = q.collection + "/";
    const bool stopAtLimit = q.limit && !q.orderByDescending;
    std::unique_ptr<leveldb::Iterator> it(db_->NewIterator(readOptions(mode)));
    for (it->Seek(prefix); it->Valid();) {
        const leveldb::Slice key = it->key();
        if (!key.starts_with(prefix))
            break;
        std::string_view rest(key.data() + prefix.size(), key.size() - prefix.size());
        if (size_t slash = rest.find('/'); slash != std::string_view::npos) {
            // '0' follows '/': the first key past every path below this document.
            it->Seek(prefix + std::string(rest.substr(0, slash)) + '0');
            continue;
        }
        std::string path(key.data(), key.size());
        // A scan uses what the cache holds but adds nothing to it: a collection read whole (a game's
        // words, once, for its results) would push out the documents read again and again.
        DocPtr doc;
        if ((mode.uncached || !cache_.find(path, &doc)) &&
            !(doc = decodeRecord(path, std::string_view(it->value().data(), it->value().size()))) && failure)
            *failure = "unreadable record \"" + escapeForLog(path) + "\"";
        if (doc && matchesFilters(q, *doc)) {
            out.push_back({std::move(path), std::string(rest), DocumentData(std::move(doc))});
            if (stopAtLimit && out.size() == *q.limit)
                break;
        }
        it->Next();
    }
    readFailure(*it, failure);
    orderAndLimit(q, out);
    return out;
}

// The documents whose first filter field holds the filter value, in id order, from the index.
std::vector<Document> StoreImpl::indexedEquality(const Query& q, std::string* failure,
                                                 const ReadMode& mode) const {
    std::vector<Document> out;
    const std::string prefix =
        storeindex::valuePrefix(q.collection, q.equal.front().first, q.equal.front().second);
    std::unique_ptr<leveldb::Iterator> it(db_->NewIterator(readOptions(mode)));
    for (it->Seek(prefix); it->Valid() && it->key().starts_with(prefix); it->Next()) {
        std::string id = it->value().ToString();
        std::string path = q.collection + "/" + id;
        DocPtr doc = load(path, failure, nullptr, true, mode);
        if (!doc || !matchesFilters(q, *doc))
            continue;
        out.push_back({std::move(path), std::move(id), DocumentData(std::move(doc))});
        if (q.limit && !q.orderByDescending && out.size() == *q.limit)
            break;
    }
    readFailure(*it, failure);
    orderAndLimit(q, out);
    return out;
}

// Walks the order field's index from its largest value down; equal values come out by id.
std::vector<Document> StoreImpl::indexedOrder(const Query& q, std::string* failure,
                                              const ReadMode& mode) const {
    std::vector<Document> out;
    const std::string prefix = storeindex::fieldPrefix(q.collection, *q.orderByDescending);
    std::unique_ptr<leveldb::Iterator> it(db_->NewIterator(readOptions(mode)));
    it->Seek(prefix + '\xff');
    if (it->Valid())
        it->Prev();
    else
        it->SeekToLast();
    std::vector<std::string> tie; // ids sharing one value, largest id first
    std::string tieValue;
    auto flushTie = [&] {
        // Lists and maps share one index value per kind: those ties are put in order here.
        const bool whole =
            !tieValue.empty() && (tieValue[0] == storeindex::kindByte(docs::Value::Kind::List) ||
                                  tieValue[0] == storeindex::kindByte(docs::Value::Kind::Map));
        std::vector<Document> rows;
        for (auto id = tie.rbegin(); id != tie.rend(); ++id) {
            if (!whole && q.limit && out.size() + rows.size() == *q.limit)
                break;
            std::string path = q.collection + "/" + *id;
            DocPtr doc = load(path, failure, nullptr, true, mode);
            if (doc && matchesFilters(q, *doc))
                rows.push_back({std::move(path), *id, DocumentData(std::move(doc))});
        }
        if (whole)
            std::stable_sort(rows.begin(), rows.end(),
                             [&](const Document& a, const Document& b) { return rowBefore(q, a, b); });
        for (Document& row : rows) {
            if (q.limit && out.size() == *q.limit)
                break;
            out.push_back(std::move(row));
        }
        tie.clear();
    };
    for (; it->Valid() && it->key().starts_with(prefix); it->Prev()) {
        const leveldb::Slice key = it->key();
        const leveldb::Slice id = it->value();
        if (id.size() >= key.size())
            continue;
        std::string value(key.data() + prefix.size(), key.size() - prefix.size() - id.size());
        if (value != tieValue) {
            flushTie();
            if (q.limit && out.size() == *q.limit)
                break;
            tieValue = std::move(value);
        }
        tie.push_back(id.ToString());
    }
    flushTie();
    readFailure(*it, failure);
    return out;
}

std::vector<Document> StoreImpl::runQuery(const Query& q, std::string* failure, const ReadMode& mode) const {
    if (q.limit && *q.limit == 0)
        return {};
    if (storeindex::indexedCollection(q.collection)) {
        // With a limit the order index stops early; without one every match is read anyway.
        if (q.orderByDescending && (q.limit || q.equal.empty()))
            return indexedOrder(q, failure, mode);
        if (!q.equal.empty())
            return indexedEquality(q, failure, mode);
    }
    return scanCollection(q, failure, mode);
}

// A commit moves the reads' moment of the database past its write and applies it to the cache and
// the commit counts under the exclusive lock: while the count of the collection's commits stands
// still, what the read found through the moment it took is what a read under the lock would find.
StoreImpl::RowsAhead StoreImpl::readAhead(const Query& q) const {
    RowsAhead ahead;
    {
        std::shared_lock lock(dataMutex_);
        ahead.commits = commitsTo_[commitSlot(q.collection)];
        ahead.applied = applied_;
    }
    ahead.result = runQuery(q, &ahead.failure, {&ahead.fromDisk, ahead.applied.get()});
    return ahead;
}

bool StoreImpl::stands(RowsAhead& ahead, const Query& q) const {
    if (ahead.commits != commitsTo_[commitSlot(q.collection)])
        return false;
    for (auto& [path, doc] : ahead.fromDisk)
        cache_.put(path, std::move(doc));
    return true;
}

std::vector<Document> StoreImpl::query(const Query& q, Status* status) const {
    if (!docs::isCollectionPath(q.collection)) {
        if (status)
            *status = invalidCollectionPath(q.collection);
        return {};
    }
    for (int attempt = 0; attempt < kReadsAhead; ++attempt) {
        RowsAhead ahead = readAhead(q);
        std::shared_lock lock(dataMutex_);
        if (stands(ahead, q)) {
            if (status)
                *status = {ahead.failure};
            return std::move(ahead.result);
        }
    }
    // The collection was committed to during every read: its database as the last commit applied
    // left it, without the cache, which may come to hold later commits.
    Applied applied;
    {
        std::shared_lock lock(dataMutex_);
        applied = applied_;
    }
    std::string failure;
    std::vector<Document> rows = runQuery(q, &failure, {nullptr, applied.get(), true});
    if (status)
        *status = {failure};
    return rows;
}

} // namespace backend::storeimpl
