/*
 * Keeps player records and the username index, where `usernames/{lowercased name}` holds the uid
 * that owns a name. New players get a random free name made of one adjective, one noun and a
 * number. The record and its index entry are written in a single commit. `mutex_` is held from the
 * moment a name is found free until the commit that claims or frees it, so two callers cannot take
 * the same name between the check and the write. Removal gathers every delete for a player's
 * documents, collections and leaderboard rows into one commit.
 */
#include "backend/Players.h"

#include "backend/Payload.h"
#include "backend/Times.h"

#include <array>

namespace backend {

namespace {

// Each drawn name is one of these 32 adjectives, one of 32 nouns and a number from 10 to 99, which
// gives 32 × 32 × 90 = 92160 short names.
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
// Every document in this collection holds a `leaderboardArray` list, whose map entries name their
// player by `uid`.
constexpr std::string_view kMonthlyLeaderboards = "newleaderboardarray/leaderboardarray/leaderboardarray";

// Username characters are limited to ASCII letters, digits, underscore, dot and hyphen, so any
// other byte, including non-ASCII ones, fails the check.
bool nameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-';
}

// Queues a delete for each document directly in `collection`. Deeper collections are keyed apart
// in the store, which is why `removePlayer` walks `games2` itself.
void deleteCollection(const Store& store, const std::string& collection, std::vector<Write>& writes) {
    for (const Document& d : store.query(Query{collection, {}, {}, {}}))
        writes.push_back({Write::Kind::Delete, d.path, {}});
}

// Takes the player's row out of every monthly leaderboard that lists it; the others keep their order.
void removeLeaderboardRows(const Store& store, const std::string& uid, std::vector<Write>& writes) {
    for (const Document& d : store.query(Query{std::string(kMonthlyLeaderboards), {}, {}, {}})) {
        const docs::List* entries = docs::listAt(d.data, "leaderboardArray");
        if (!entries)
            continue;
        docs::List kept;
        for (const docs::Value& e : *entries) {
            // Entries that are not maps, and maps with another uid, are kept as they are.
            if (!e.map() || docs::textOr(*e.map(), "uid") != uid)
                kept.push_back(e);
        }
        // Only boards that actually listed the player get a merge, so the others cause no write
        // and no listener delivery.
        if (kept.size() != entries->size())
            writes.push_back({Write::Kind::Merge, d.path, docs::Map{{"leaderboardArray", std::move(kept)}}});
    }
}

} // namespace

bool validUsername(std::string_view name) {
    // Length is counted in bytes, and both bounds are inclusive.
    if (name.size() < kMinUsername || name.size() > kMaxUsername)
        return false;
    for (char c : name)
        if (!nameCharacter(c))
            return false;
    return true;
}

std::string usernameKey(std::string_view name) {
    // Lowercasing makes `Otter` and `otter` the same index key, so names are compared by this key
    // and never by their raw text.
    return payload::lowerAscii(name);
}

bool validUid(std::string_view uid) {
    // The uid becomes a path segment, so a slash would add a segment. Empty uids, uids over 128
    // bytes, control bytes and DEL are rejected as well.
    if (uid.empty() || uid.size() > 128)
        return false;
    for (unsigned char c : uid)
        if (c == '/' || c < 0x20 || c == 0x7f)
            return false;
    return true;
}

Players::Players(Store& store, Clock& clock, uint64_t seed) : store_(store), clock_(clock), rng_(seed) {}

std::string Players::holderOf(std::string_view name) const {
    // Returns the uid stored under the name's index key, or an empty string when no index document
    // exists.
    const auto index = store_.get("usernames/" + usernameKey(name));
    return index ? docs::textOr(*index, "uid") : std::string();
}

// Three draws are made from `rng_` in a fixed order, so the same seed gives the same sequence of
// names.
std::string Players::drawName() {
    std::uniform_int_distribution<size_t> adjective(0, kAdjectives.size() - 1);
    std::uniform_int_distribution<size_t> noun(0, kNouns.size() - 1);
    std::uniform_int_distribution<int> number(10, 99);
    std::string name(kAdjectives[adjective(rng_)]);
    name += kNouns[noun(rng_)];
    name += std::to_string(number(rng_));
    return name;
}

// The caller must hold `mutex_`. The loop returns only once it finds a name with no holder. From
// the 65th attempt on, at most `kMaxUsername - 4` characters of the drawn name are kept and four
// digits are added, so the result still fits within `kMaxUsername`.
std::string Players::freeNameLocked() {
    for (int attempt = 0;; ++attempt) {
        std::string name = drawName();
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

Status Players::createPlayer(const std::string& uid) {
    if (!validUid(uid))
        return Status{"Invalid uid"};
    // Every call of a signed-in player comes here: a player who has a record costs one lookup and
    // waits for no one.
    if (store_.exists("users/" + uid))
        return {};
    std::lock_guard guard(mutex_);
    // A record that cannot be read is not replaced by a new one.
    Status status;
    // This check is repeated under the lock. If a concurrent call created the record after the
    // unlocked check, this returns OK without claiming a second name. A failed read returns its
    // error.
    if (store_.get("users/" + uid, &status) || !status.ok())
        return status;
    const std::string name = freeNameLocked();
    const docs::Timestamp now = toTimestamp(clock_.now());
    docs::Map record{
        {"username", name}, {"uid", uid},         {"country", "Pending"}, {"countrycode", ""},
        {"autoplay", true}, {"datecreated", now}, {"rating", 0.0},        {"rank", 0},
        {"gamesplayed", 0}, {"uniquewords", 0},
    };
    // The record and the index entry go in one commit, so neither is ever stored without the
    // other.
    return store_.commit({{Write::Kind::Set, "users/" + uid, std::move(record)},
                          {Write::Kind::Set, "usernames/" + usernameKey(name), docs::Map{{"uid", uid}}}});
}

Status Players::removePlayer(const std::string& uid) {
    if (!validUid(uid))
        return Status{"Invalid uid"};
    std::lock_guard guard(mutex_);
    std::vector<Write> writes;
    const std::string user = "users/" + uid;
    if (const auto record = store_.get(user)) {
        const std::string name = docs::textOr(*record, "username");
        // The index entry is deleted only while it still points to this uid, so a name that
        // someone else has since claimed is not freed.
        if (!name.empty() && holderOf(name) == uid)
            writes.push_back({Write::Kind::Delete, "usernames/" + usernameKey(name), {}});
    }
    writes.push_back({Write::Kind::Delete, user, {}});
    for (std::string_view c : kUserCollections)
        deleteCollection(store_, user + "/" + std::string(c), writes);
    // Each `games2` document has its own `words` collection, which is deleted before the game
    // document itself.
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
    // Every delete goes into one commit, so either the whole removal is stored or none of it is.
    return store_.commit(writes);
}

NameCheck Players::checkName(const std::string& uid, std::string_view name) {
    if (!validUsername(name))
        return NameCheck::Invalid;
    std::lock_guard guard(mutex_);
    const std::string holder = holderOf(name);
    // A player's own current name counts as available to them.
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
    // A case-only change keeps the same key, so the old entry is left for the Set below to rewrite
    // rather than being deleted.
    if (!oldName.empty() && usernameKey(oldName) != usernameKey(name) && holderOf(oldName) == uid)
        writes.push_back({Write::Kind::Delete, "usernames/" + usernameKey(oldName), {}});
    writes.push_back({Write::Kind::Set, "usernames/" + usernameKey(name), docs::Map{{"uid", uid}}});
    // `username` overrides any field of that name in `extra`, and all of it is merged into the
    // record in the same commit as the index change.
    extra["username"] = std::string(name);
    writes.push_back({Write::Kind::Merge, "users/" + uid, std::move(extra)});
    return store_.commit(writes).ok() ? Code::Ok : Code::Internal;
}

Code Players::update(const std::string& uid, docs::Map fields) {
    // A merge into a missing document would create it. The existence check under the lock stops
    // `update` from bringing back a partial record that `removePlayer` has just deleted.
    std::lock_guard guard(mutex_);
    if (!store_.get("users/" + uid))
        return Code::NotFound;
    return store_.merge("users/" + uid, std::move(fields)).ok() ? Code::Ok : Code::Internal;
}

} // namespace backend
