/*
 * Keeps player records, their usernames and their removal in the store, and remembers in memory
 * which uids have a record. Name checks, renames, updates, creation and removal each hold mutex_
 * across their reads of usernames/{key} or users/{uid} and any commit that follows. hasRecord
 * answers from the recorded_ set and reads the store only on a miss; forgetRecord counts up
 * removals_ so that a store read begun before a removal cannot put the uid back. ReportingStore
 * wraps another store and reports to Players each commit that writes or deletes users/{uid}.
 */
#include "backend/game/Players.h"

#include "backend/base/Times.h"
#include "backend/calls/Payload.h"

#include <array>

namespace backend {

namespace {

// 32 adjectives, 32 nouns and 90 two-digit numbers give 92,160 names; the longest words have 6
// letters and the shortest 4, so a drawn name has 10-14 letters and digits and always passes
// validUsername.
constexpr std::array<std::string_view, 32> kAdjectives = {
    "Brave",  "Calm",  "Clever", "Swift",  "Bold",   "Bright", "Lucky",  "Quiet", "Witty", "Jolly", "Eager",
    "Gentle", "Happy", "Keen",   "Lively", "Mighty", "Noble",  "Proud",  "Quick", "Sunny", "Tidy",  "Vivid",
    "Wise",   "Zesty", "Cosmic", "Daring", "Fancy",  "Golden", "Humble", "Merry", "Rapid", "Silver"};
constexpr std::array<std::string_view, 32> kNouns = {
    "Otter", "Falcon", "Panda", "Tiger", "Koala",  "Badger", "Heron",  "Lynx",  "Moose",  "Raven", "Whale",
    "Zebra", "Beaver", "Bison", "Cobra", "Dingo",  "Eagle",  "Ferret", "Gecko", "Hippo",  "Ibis",  "Jaguar",
    "Lemur", "Marten", "Newt",  "Orca",  "Puffin", "Quail",  "Robin",  "Seal",  "Toucan", "Walrus"};

// The collections kept under a player's own documents.
constexpr std::array<std::string_view, 6> kUserCollections = {
    "games", "analysis", "statssummary", "advancedstats", "wordarrayunique", "resultshistory"};
constexpr std::array<std::string_view, 2> kLeaderboardCollections = {"games", "leaderboardarray"};
constexpr std::string_view kMonthlyLeaderboards = "newleaderboardarray/leaderboardarray/leaderboardarray";

bool nameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-';
}

// Queues a delete for each document the unfiltered query returns; their own sub-collections are
// not reached by it, so removePlayer deletes games2/{id}/words with separate calls.
void deleteCollection(const Store& store, const std::string& collection, std::vector<Write>& writes) {
    for (const Document& d : store.query(Query{collection, {}, {}, {}}))
        writes.push_back({Write::Kind::Delete, d.path, {}});
}

// Takes the player's row out of every monthly leaderboard that lists it; the others keep their order.
void removeLeaderboardRows(const Store& store, const std::string& uid, std::vector<Write>& writes) {
    // Rows that are not maps, or that carry another uid, are kept in order; a merge is queued only
    // when some row was dropped, so a leaderboard without the player costs no write.
    for (const Document& d : store.query(Query{std::string(kMonthlyLeaderboards), {}, {}, {}})) {
        const docs::List* entries = docs::listAt(d.data, "leaderboardArray");
        if (!entries)
            continue;
        docs::List kept;
        for (const docs::Value& e : *entries) {
            if (!e.map() || docs::textOr(*e.map(), "uid") != uid)
                kept.push_back(e);
        }
        if (kept.size() != entries->size())
            writes.push_back({Write::Kind::Merge, d.path, docs::Map{{"leaderboardArray", std::move(kept)}}});
    }
}

// The uid of a player record path, "users/{uid}"; empty for any other path.
std::string_view recordUid(std::string_view path) {
    constexpr std::string_view kUsers = "users/";
    // For example "users/abc" gives "abc", while "users/abc/games/x" has a '/' after the prefix
    // and gives empty; "users/" itself also gives empty.
    if (!path.starts_with(kUsers) || path.find('/', kUsers.size()) != std::string_view::npos)
        return {};
    return path.substr(kUsers.size());
}

// Passes every read, listener and snapshot call straight to the inner store; only the two commits
// go through commitReporting.
class ReportingStore final : public Store {
public:
    ReportingStore(Store& inner, Players& players) : inner_(inner), players_(players) {}

    std::optional<docs::Map> get(const std::string& path, Status* status) const override {
        return inner_.get(path, status);
    }
    std::vector<Document> query(const Query& q, Status* status) const override {
        return inner_.query(q, status);
    }
    std::shared_ptr<const docs::Map> read(const std::string& path) const override {
        return inner_.read(path);
    }
    bool exists(const std::string& path) const override { return inner_.exists(path); }
    Status commit(const std::vector<Write>& writes) override { return commitReporting(writes); }
    Status commit(std::vector<Write>&& writes) override { return commitReporting(std::move(writes)); }
    ListenerId listenDocument(const std::string& path, DocumentListener l, Status* status) override {
        return inner_.listenDocument(path, std::move(l), status);
    }
    ListenerId listenQuery(const Query& q, QueryListener l, Status* status) override {
        return inner_.listenQuery(q, std::move(l), status);
    }
    void removeListener(ListenerId id) override { inner_.removeListener(id); }
    std::unique_ptr<DatabaseSnapshot> snapshot() const override { return inner_.snapshot(); }

private:
    // Removals are reported before the commit and after it, records written after it succeeds.
    template <class Writes> Status commitReporting(Writes&& writes) {
        // Gathered before the commit because the writes may be moved into the inner store's
        // commit.
        std::vector<std::pair<std::string, bool>> records; // uid, exists after the commit
        for (const Write& w : writes)
            if (std::string_view uid = recordUid(w.path); !uid.empty())
                records.emplace_back(uid, w.kind != Write::Kind::Delete);
        for (const auto& [uid, exists] : records)
            if (!exists)
                players_.recordWritten(uid, false);
        Status status = inner_.commit(std::forward<Writes>(writes));
        // A removal is reported again whether or not the commit succeeded; a write is reported
        // only on success. For a commit that sets users/a and deletes users/b, b is forgotten
        // before it, and after it b is forgotten again while a is recorded only if the status is
        // ok.
        for (const auto& [uid, exists] : records)
            if (!exists || status.ok())
                players_.recordWritten(uid, exists);
        return status;
    }

    Store& inner_;
    Players& players_;
};

} // namespace

std::unique_ptr<Store> reportingPlayerRecords(Store& store, Players& players) {
    return std::make_unique<ReportingStore>(store, players);
}

bool validUsername(std::string_view name) {
    if (name.size() < kMinUsername || name.size() > kMaxUsername)
        return false;
    for (char c : name)
        if (!nameCharacter(c))
            return false;
    return true;
}

std::string usernameKey(std::string_view name) {
    return payload::lowerAscii(name);
}

bool validUid(std::string_view uid) {
    if (uid.empty() || uid.size() > 128)
        return false;
    // Checked as unsigned bytes, so control characters below 0x20 and DEL are refused while bytes
    // of 0x80 and above are accepted.
    for (unsigned char c : uid)
        if (c == '/' || c < 0x20 || c == 0x7f)
            return false;
    return true;
}

Players::Players(Store& store, Clock& clock, uint64_t seed) : store_(store), clock_(clock), rng_(seed) {}

std::string Players::holderOf(std::string_view name) const {
    // The lookup goes by the lower-cased key, so "Bob" and "BOB" find the same holder; an empty
    // result means no index entry, which callers take as a free name.
    const auto index = store_.get("usernames/" + usernameKey(name));
    return index ? docs::textOr(*index, "uid") : std::string();
}

std::string Players::drawName() {
    std::uniform_int_distribution<size_t> adjective(0, kAdjectives.size() - 1);
    std::uniform_int_distribution<size_t> noun(0, kNouns.size() - 1);
    // Three draws from rng_ in fixed order; rng_ is seeded in the constructor, so the same seed
    // yields the same sequence of names.
    std::uniform_int_distribution<int> number(10, 99);
    std::string name(kAdjectives[adjective(rng_)]);
    name += kNouns[noun(rng_)];
    name += std::to_string(number(rng_));
    return name;
}

std::string Players::freeNameLocked() {
    for (int attempt = 0;; ++attempt) {
        std::string name = drawName();
        // From the 65th attempt the name is cut to at most 16 characters and given a 4-digit
        // number: "BraveOtter42" becomes, say, "BraveOtter421234", at most 14 + 4 = 18 characters.
        if (attempt >= 64) // the short names are nearly all taken: widen the number
            name = name.substr(0, kMaxUsername - 4) +
                   std::to_string(std::uniform_int_distribution<int>(1000, 9999)(rng_));
        if (holderOf(name).empty())
            return name;
    }
}

std::string Players::randomFreeName() {
    std::lock_guard guard(mutex_);
    return freeNameLocked();
}

bool Players::hasRecord(const std::string& uid) {
    uint64_t removals = 0;
    {
        std::shared_lock read(recordsMutex_);
        if (recorded_.count(uid))
            return true;
        // removals_ is noted before the store read; if a removal runs meanwhile, say moving it
        // from 3 to 4, the answer is still true but the uid is not remembered, since its record
        // may be gone.
        removals = removals_;
    }
    // A missing record is not remembered: a later commit may write it.
    if (!store_.exists("users/" + uid))
        return false;
    std::unique_lock write(recordsMutex_);
    if (removals == removals_)
        recorded_.insert(uid);
    return true;
}

void Players::forgetRecord(const std::string& uid) {
    std::unique_lock write(recordsMutex_);
    recorded_.erase(uid);
    // Counting up makes any hasRecord call whose store read began before this point skip
    // remembering the uid.
    ++removals_;
}

void Players::recordWritten(const std::string& uid, bool exists) {
    if (!exists) {
        forgetRecord(uid);
        return;
    }
    std::unique_lock write(recordsMutex_);
    recorded_.insert(uid);
}

Status Players::createPlayer(const std::string& uid) {
    if (!validUid(uid))
        return Status{"Invalid uid"};
    // Every call of a signed-in player comes here: a player who has a record costs a look in memory
    // and waits for no one.
    if (hasRecord(uid))
        return {};
    std::lock_guard guard(mutex_);
    // A record that cannot be read is not replaced by a new one.
    Status status;
    // A record already there returns the ok status without writing; a failed read returns its
    // failing status.
    if (store_.get("users/" + uid, &status) || !status.ok())
        return status;
    // The free name is chosen under mutex_, and its index entry is written in the same commit as
    // the record, before any other name check can run.
    const std::string name = freeNameLocked();
    const docs::Timestamp now = toTimestamp(clock_.now());
    docs::Map record{
        {"username", name}, {"uid", uid},         {"country", "Pending"}, {"countrycode", ""},
        {"autoplay", true}, {"datecreated", now}, {"rating", 0.0},        {"rank", 0},
        {"gamesplayed", 0}, {"uniquewords", 0},
    };
    status = store_.commit({{Write::Kind::Set, "users/" + uid, std::move(record)},
                            {Write::Kind::Set, "usernames/" + usernameKey(name), docs::Map{{"uid", uid}}}});
    if (status.ok())
        recordWritten(uid, true);
    return status;
}

Status Players::removePlayer(const std::string& uid) {
    if (!validUid(uid))
        return Status{"Invalid uid"};
    std::unique_lock guard(mutex_);
    // The wait releases mutex_ while asleep, so that endWrites can take it and count the player's
    // commits down.
    writesEnded_.wait(guard, [&] { return !writing_.contains(uid); });
    std::vector<Write> writes;
    const std::string user = "users/" + uid;
    if (const auto record = store_.get(user)) {
        const std::string name = docs::textOr(*record, "username");
        // The index entry is deleted only while it still names this uid, so an entry another
        // player holds is left alone.
        if (!name.empty() && holderOf(name) == uid)
            writes.push_back({Write::Kind::Delete, "usernames/" + usernameKey(name), {}});
    }
    writes.push_back({Write::Kind::Delete, user, {}});
    for (std::string_view c : kUserCollections)
        deleteCollection(store_, user + "/" + std::string(c), writes);
    // Each games2 document's words are queued for deletion before the document itself.
    for (const Document& game : store_.query(Query{user + "/games2", {}, {}, {}})) {
        deleteCollection(store_, game.path + "/words", writes);
        writes.push_back({Write::Kind::Delete, game.path, {}});
    }
    writes.push_back({Write::Kind::Delete, "lastonline/" + uid, {}});
    const std::string board = "newleaderboardusers/" + uid;
    writes.push_back({Write::Kind::Delete, board, {}});
    for (std::string_view c : kLeaderboardCollections)
        deleteCollection(store_, board + "/" + std::string(c), writes);
    removeLeaderboardRows(store_, uid, writes);
    // Forgotten before and after: a concurrent read of the record can remember it at neither side.
    forgetRecord(uid);
    Status status = store_.commit(writes);
    forgetRecord(uid);
    return status;
}

void Players::beginWriteLocked(const std::string& uid) {
    // A count rather than a flag: several groups may mark the same player, and the entry goes away
    // only when the last of them ends.
    ++writing_[uid];
}

void Players::endWrites(const std::vector<std::string>& uids) {
    {
        std::lock_guard guard(mutex_);
        for (const std::string& uid : uids)
            if (auto it = writing_.find(uid); it != writing_.end() && --it->second == 0)
                writing_.erase(it);
    }
    // Notified after mutex_ is released; notify_all because several removals may be waiting, each
    // for its own uid.
    writesEnded_.notify_all();
}

NameCheck Players::checkName(const std::string& uid, std::string_view name) {
    if (!validUsername(name))
        return NameCheck::Invalid;
    std::lock_guard guard(mutex_);
    const std::string holder = holderOf(name);
    return holder.empty() || holder == uid ? NameCheck::Available : NameCheck::Taken;
}

Code Players::rename(const std::string& uid, std::string_view name, docs::Map extra) {
    if (!validUsername(name))
        return Code::InvalidArgument;
    std::lock_guard guard(mutex_);
    const auto record = store_.get("users/" + uid);
    if (!record)
        return Code::NotFound;
    const std::string holder = holderOf(name);
    if (!holder.empty() && holder != uid)
        return Code::AlreadyExists;
    std::vector<Write> writes;
    const std::string oldName = docs::textOr(*record, "username");
    // The old index entry is deleted only when its key differs: renaming "Bob" to "BOB" keeps
    // usernames/bob and sets it again with the same uid.
    if (!oldName.empty() && usernameKey(oldName) != usernameKey(name) && holderOf(oldName) == uid)
        writes.push_back({Write::Kind::Delete, "usernames/" + usernameKey(oldName), {}});
    writes.push_back({Write::Kind::Set, "usernames/" + usernameKey(name), docs::Map{{"uid", uid}}});
    // Set after the caller's fields, so a username in extra is overwritten by the checked name.
    extra["username"] = std::string(name);
    writes.push_back({Write::Kind::Merge, "users/" + uid, std::move(extra)});
    return store_.commit(writes).ok() ? Code::Ok : Code::Internal;
}

Code Players::update(const std::string& uid, docs::Map fields) {
    std::lock_guard guard(mutex_);
    // The existence check and the merge both run under mutex_, which removePlayer also holds, so a
    // removal cannot come between them.
    if (!store_.get("users/" + uid))
        return Code::NotFound;
    return store_.merge("users/" + uid, std::move(fields)).ok() ? Code::Ok : Code::Internal;
}

} // namespace backend
