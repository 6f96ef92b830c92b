/*
 * Keeps every listener target's state on one worker thread: each public call only queues a job, so
 * targets_, generation_ and recent_ are touched by that thread alone, and post() skips jobs once
 * stop() has set stopping_. received() drops messages from older streams and unknown targets,
 * applies a document message or a query change to its target, compares the outcome with what was
 * last passed on, and calls deliver_ only when it differs. A query change may come packed,
 * compressed inside the message, and is inflated and parsed here.
 */
#include "platform/net/ListenDecoder.h"

#include "docmodel/Path.h"
#include "net/Wire.h"

#include <algorithm>
#include <set>
#include <string_view>

namespace platform {

namespace pb = lexaro::net;

namespace {

// From this size (as received) a decoded document is kept for the other targets it comes for: a finished
// game's results arrive for the latest-game query and for the results listener at once.
constexpr size_t kSharedFrom = 64 << 10;
// The two most recent large documents are kept; a third pushes out the oldest.
constexpr size_t kRecentDocuments = 2;

// Equal only in length and in path, existence and data of each pair; id and any reader result are
// not compared.
bool sameSnapshots(const std::vector<DocumentSnapshot>& a, const std::vector<DocumentSnapshot>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.path == y.path && x.exists == y.exists && x.data == y.data;
    });
}

// An ordered query's paths after a change: the changed and removed ones leave, then each changed
// one goes to its new place, nearest the top first; the others keep their order among themselves.
void placeChanged(std::vector<std::string>& order, const pb::QueryChange& q) {
    // The views point into `q`, which outlives this function, so no copies of the paths are made
    // for the lookup.
    std::set<std::string_view> moved(q.removed().begin(), q.removed().end());
    std::vector<std::pair<uint32_t, std::string_view>> placed;
    // Positions pair with changed documents by index; a missing one becomes UINT32_MAX, which the
    // clamp below turns into the end of the list.
    for (int i = 0; i < q.changed_size(); ++i) {
        moved.insert(q.changed(i).path());
        // A change without its places leaves the new paths last.
        placed.emplace_back(i < q.position_size() ? q.position(i) : UINT32_MAX, q.changed(i).path());
    }
    // Every removed or changed path leaves first, so a changed path is never present twice.
    std::erase_if(order, [&](const std::string& path) { return moved.count(path) != 0; });
    // Ascending positions make each insertion land at its final index: with order [a, b, c] and
    // changes d at 0 and e at 2, inserting d gives [d, a, b, c], then e gives [d, a, e, b, c].
    std::sort(placed.begin(), placed.end());
    for (const auto& [at, path] : placed)
        order.insert(order.begin() + std::ptrdiff_t(std::min<size_t>(at, order.size())), std::string(path));
}

} // namespace

DocumentSnapshot snapshotOf(const std::string& path, bool exists, docs::Map data) {
    DocumentSnapshot s;
    s.path = QString::fromStdString(path);
    s.id = QString::fromStdString(docs::lastSegment(path));
    s.exists = exists;
    s.data = std::move(data);
    return s;
}

// One thread, and queued jobs are dropped when the worker stops.
ListenDecoder::ListenDecoder(Deliver deliver)
    : deliver_(std::move(deliver)), worker_("lx-decode", 1, backend::AtStop::DropQueued) {}

ListenDecoder::~ListenDecoder() {
    stop();
}

// The flag is set before the worker is stopped, so any job of the current batch that has not begun
// returns without running.
void ListenDecoder::stop() {
    stopping_ = true;
    worker_.stop();
}

// operator[] creates the target when absent; adding an existing id replaces its request and reader
// but keeps its rows and last results.
void ListenDecoder::addTarget(uint64_t id, pb::AddTarget target, SnapshotReader reader) {
    post([this, id, target = std::move(target), reader = std::move(reader)]() mutable {
        targets_[id].add = std::move(target);
        targets_[id].reader = std::move(reader);
    });
}

void ListenDecoder::forget(uint64_t id) {
    post([this, id] { targets_.erase(id); });
}

// The next stream sends each target's result from scratch, so rows and order are cleared; the last
// passed-on results survive only with sameReader, so an identical first result is then suppressed.
void ListenDecoder::restart(uint64_t generation, bool sameReader) {
    post([this, generation, sameReader] {
        generation_ = generation;
        for (auto& [id, target] : targets_) {
            target.rows.clear();
            target.order.clear();
            if (!sameReader) {
                target.lastDocument.reset();
                target.lastRows.reset();
            }
        }
    });
}

void ListenDecoder::decode(uint64_t generation, pb::ListenResponse response) {
    post([this, generation, response = std::move(response)] { received(generation, response); });
}

void ListenDecoder::post(std::function<void()> job) {
    worker_.post([this, job = std::move(job)] {
        if (!stopping_)
            job();
    });
}

// Documents below 64 KiB are always decoded afresh. A large one is looked up by path, bytes and
// compression flag together; a hit returns a copy of the cached map. A failed decode is not
// cached, so the next arrival of the same bytes tries again.
std::optional<docs::Map> ListenDecoder::decoded(const std::string& path, const std::string& bytes,
                                                bool deflated) {
    if (bytes.size() < kSharedFrom)
        return net::decodeMap(bytes, deflated);
    for (const auto& r : recent_)
        if (r.path == path && r.bytes == bytes && r.deflated == deflated)
            return r.data;
    auto data = net::decodeMap(bytes, deflated);
    if (!data)
        return std::nullopt;
    if (recent_.size() == kRecentDocuments)
        recent_.pop_back();
    recent_.push_front(Recent{path, bytes, deflated, *data});
    return data;
}

void ListenDecoder::received(uint64_t generation, const pb::ListenResponse& response) {
    // Messages queued before the last restart belong to an older stream and are ignored.
    if (generation != generation_)
        return;
    auto it = targets_.find(response.target_id());
    // A target forgotten, dropped for an error or never added makes its messages disappear here.
    if (it == targets_.end())
        return;
    Target& target = it->second;
    Result result;
    result.generation = generation;
    result.target = it->first;
    // The target ends with the error: its listener is told once, then nothing more.
    const auto drop = [&](const QString& message) {
        targets_.erase(it);
        result.error = message;
        deliver_(std::move(result));
    };
    if (response.kind_case() == pb::ListenResponse::kError)
        return drop(QString::fromStdString(response.error()));
    // The document target's path comes from its add request; a document whose data cannot be
    // decoded is passed on with an empty map.
    if (response.has_document()) {
        const auto& d = response.document();
        const std::string& path = target.add.document();
        DocumentSnapshot s = snapshotOf(
            path, d.exists(),
            d.exists() ? decoded(path, d.data(), d.deflated()).value_or(docs::Map{}) : docs::Map{});
        // An unchanged document is not passed on, and its reader is not run again.
        if (target.lastDocument && target.lastDocument->exists == s.exists &&
            target.lastDocument->data == s.data)
            return;
        // Stored before the reader runs, so later comparisons look at existence and data only.
        target.lastDocument = s;
        if (target.reader)
            s.read = target.reader(s);
        result.document = std::move(s);
        return deliver_(std::move(result));
    }
    // A message with neither a document nor a query change changes nothing.
    if (!response.has_query())
        return;
    pb::QueryChange unpacked;
    if (!response.query().packed().empty()) {
        const auto bytes = net::inflated(response.query().packed());
        // The inflated bytes must parse as a query change that is not itself packed; anything else
        // ends the target with an error.
        if (!bytes || !unpacked.ParseFromString(*bytes) || !unpacked.packed().empty())
            return drop(QStringLiteral("The host sent a listener result that cannot be read"));
    }
    const auto& q = response.query().packed().empty() ? response.query() : unpacked;
    // A reset replaces the whole result: rows are cleared before changes apply, and the order is
    // taken whole from the message instead of being patched.
    if (q.reset())
        target.rows.clear();
    for (const auto& d : q.changed())
        target.rows[d.path()] = decoded(d.path(), d.data(), d.deflated()).value_or(docs::Map{});
    for (const auto& path : q.removed())
        target.rows.erase(path);
    if (q.reset())
        target.order.assign(q.order().begin(), q.order().end());
    else
        placeChanged(target.order, q);
    std::vector<DocumentSnapshot> rows;
    rows.reserve(target.rows.size());
    // An ordered query follows the rebuilt order, skipping any path it lists that has no row.
    if (!target.add.query().order_by_descending().empty()) {
        for (const auto& path : target.order)
            if (auto row = target.rows.find(path); row != target.rows.end())
                rows.push_back(snapshotOf(path, true, row->second));
    } else {
        // Unordered results come in document-id order: one collection, so path order.
        for (const auto& [path, data] : target.rows)
            rows.push_back(snapshotOf(path, true, data));
    }
    // An identical result to the last one passed on is not sent again.
    if (target.lastRows && sameSnapshots(*target.lastRows, rows))
        return;
    target.lastRows = rows;
    result.rows = std::move(rows);
    deliver_(std::move(result));
}

} // namespace platform
