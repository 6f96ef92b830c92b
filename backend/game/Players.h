#pragma once
// The players' own documents: the record users/{uid} written when an anonymous account is made,
// usernames (unique without regard to case through the index usernames/{lower-case name}), and
// everything removed with a deleted account. Every read-check-write of these documents runs under
// one lock, so two players can never take the same name.

#include "backend/base/Clock.h"
#include "backend/calls/Calls.h"
#include "backend/store/Store.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace backend {

inline constexpr size_t kMinUsername = 3;
inline constexpr size_t kMaxUsername = 20;

// 3 to 20 of ASCII letters, digits, '_', '.' and '-'.
[[nodiscard]] bool validUsername(std::string_view name);
// The index key of a name: its ASCII lower-case form.
[[nodiscard]] std::string usernameKey(std::string_view name);
// A uid the host accepts in a document path: 1 to 128 characters, no '/'.
[[nodiscard]] bool validUid(std::string_view uid);

enum class NameCheck { Available, Taken, Invalid };

class Players {
public:
    Players(Store& store, Clock& clock, uint64_t seed);

    // Writes users/{uid} for a new anonymous account, with a random username nobody holds.
    Status createPlayer(const std::string& uid);
    // Removes users/{uid} with its sub-collections, the username's index entry, lastonline/{uid}
    // and newleaderboardusers/{uid} with its sub-collections, in one commit.
    Status removePlayer(const std::string& uid);

    // A name the caller already holds (in any case) counts as available to them.
    [[nodiscard]] NameCheck checkName(const std::string& uid, std::string_view name);
    [[nodiscard]] std::string randomFreeName();
    // Ok, InvalidArgument (bad name), AlreadyExists (held by another player) or NotFound (no record).
    // `extra` fields are merged into the record in the same commit.
    Code rename(const std::string& uid, std::string_view name, docs::Map extra = {});
    // Merges `fields` into an existing record; NotFound when there is none.
    Code update(const std::string& uid, docs::Map fields);

    // Whether users/{uid} exists, answered from memory: a record is read from the store only the first
    // time it is asked about (the host asks for every account at start), and kept by the writes of
    // this class and those the host's store reports through recordWritten.
    [[nodiscard]] bool hasRecord(const std::string& uid);
    // A commit made outside this class that wrote or removed users/{uid}; a removal is reported
    // both before and after its commit.
    void recordWritten(const std::string& uid, bool exists);

    // Held while a caller reads, checks and writes the player's documents.
    [[nodiscard]] std::mutex& lock() { return mutex_; }
    // With lock() held: the player's documents are being written by a commit made outside this
    // class, which checked under the lock that the player exists and then let it go. removePlayer
    // waits until every such commit for its player has ended (endWrites), so that it never
    // misses the documents one of them adds.
    void beginWriteLocked(const std::string& uid);
    // Takes lock(): the commits begun for `uids` have ended.
    void endWrites(const std::vector<std::string>& uids);

private:
    [[nodiscard]] std::string drawName();
    [[nodiscard]] std::string holderOf(std::string_view name) const;
    [[nodiscard]] std::string freeNameLocked();
    void forgetRecord(const std::string& uid);

    Store& store_;
    Clock& clock_;
    std::mutex mutex_;
    std::mt19937_64 rng_;
    // Players with a commit begun by beginWriteLocked still running, by count; guarded by mutex_.
    std::unordered_map<std::string, size_t> writing_;
    std::condition_variable writesEnded_;

    // The players known to have a record. A removal counts up `removals_`, so that a record read
    // before it is not remembered after it.
    std::shared_mutex recordsMutex_;
    std::unordered_set<std::string> recorded_;
    uint64_t removals_ = 0;
};

// `store` as the host hands it out, reporting to `players` the commits made through it that write or
// remove player records (maintenance, tests), so that what Players remembers follows them.
[[nodiscard]] std::unique_ptr<Store> reportingPlayerRecords(Store& store, Players& players);

} // namespace backend
