#pragma once
// Realtime listeners shared between clients: every distinct document or query has one store
// listener, whatever the number of clients watching it, and each change is turned once into the
// message that tells what changed. A new subscriber gets the whole result first, then only the
// changes. Thread-safe.
//
// The store's callbacks only note what changed; one sending thread turns the changes into messages
// and hands them to the subscribers, so a commit never waits for the fan-out to its watchers. Changes
// that arrive while a target waits to be sent are folded into its waiting message, which keeps the
// place of the first of them: a client gets a message only after every change committed ahead of
// the first change it carries, and a target that keeps changing is not put off by its own later
// changes. A folded message may carry a change committed after one of another target that waits
// behind it; each target's changes reach a client in the order they were committed, and clients
// apply each target's results on their own.
//
// A target that many clients share is sent at most once a pacing period: its changes meanwhile are
// folded into its next message, which then goes out behind the entries queued by that time (a new
// subscriber's first result included). A game's list of players online changes with every join,
// and each change goes to every player of the game: in a game's first second this keeps the count
// of messages to each player down to a few.
//
// Adding and removing listeners reads the store and waits for its commits' deliveries, so streams
// hand that work to the hub's registering thread instead of holding one of the async queues'
// threads, which every stream and function call on that queue shares. It serves addresses in turn, and each
// address's streams in turn, so that one client's burst of targets delays no one else's first
// result by more than a job per busy stream.

#include "backend/base/Worker.h"
#include "backend/store/Store.h"
#include "net/proto/documents.pb.h"
#include "net/server/MemoryGiveBack.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace net {

struct ListenUsage; // ListenBudget.h

// A listener result as sent: a ListenResponse without its target id, serialized once and shared
// by every subscriber (the id is written in front of it for each).
using ListenBody = std::shared_ptr<const std::string>;

// Where a subscriber's results go: a client's stream.
class ListenSink {
public:
    virtual ~ListenSink() = default;
    // Queues `body` for the client's `target`; never waits for the network.
    virtual void send(uint64_t target, ListenBody body) = 0;
    // Told before any result of the hub's entry that the subscription shares with every other
    // subscriber of the same target, and of what the entry held of its own then: its key, its
    // query and its rows' places. The entry lives at least as long as `entry` is held.
    virtual void watching(const std::shared_ptr<const void>& /*entry*/, int64_t /*bytes*/) {}
};

// The host's query for a query on the wire; nullopt with *error when it cannot be asked (a field
// filtered twice included).
[[nodiscard]] std::optional<backend::Query> toQuery(const lexaro::net::QuerySpec& spec, std::string* error);

// What a listener watches, the same for every way of writing the same document or query (a limit
// that is not asked for, filters in another order); nullopt with *error when it cannot be watched.
[[nodiscard]] std::optional<std::string> targetKey(const lexaro::net::AddTarget& add, std::string* error);

// Which targets are shared by many clients, and how often each of them is sent at most.
struct ListenPacing {
    size_t from = 64; // subscribers
    std::chrono::steady_clock::duration every = std::chrono::milliseconds(200);
};

class ListenHub {
public:
    // `memory`, when given, is asked to give back what an entry held once its last subscriber goes.
    // `usage`, when given, counts what the entries hold, each once; else the hub counts on its own.
    explicit ListenHub(backend::Store& store, MemoryGiveBack* memory = nullptr,
                       std::shared_ptr<ListenUsage> usage = nullptr, ListenPacing pacing = {});
    ~ListenHub();
    ListenHub(const ListenHub&) = delete;
    ListenHub& operator=(const ListenHub&) = delete;

    // Starts `add` for `sink`; its first result is sent before this returns or soon after, once the
    // target's pending changes are sent. A subscription id, or 0 with *error for an invalid path or
    // query.
    uint64_t subscribe(const lexaro::net::AddTarget& add, const std::shared_ptr<ListenSink>& sink,
                       std::string* error);
    // After this returns the subscription gets nothing more.
    void unsubscribe(uint64_t subscription);
    // Runs `job` on the registering thread, after every job `stream` posted before it; the
    // registering thread takes one job from each address with work, in turn, and within an
    // address one from each of its streams.
    void post(const std::string& address, uint64_t stream, std::function<void()> job);

    // Where the entries' bytes are counted.
    [[nodiscard]] const std::shared_ptr<ListenUsage>& usage() const { return usage_; }

private:
    struct Entry;

    // Queues `entry`, which was not queued, to be sent behind every entry queued before.
    void schedule(const std::shared_ptr<Entry>& entry);
    // Sends the queued entries in turn, each with every change noted until it is sent; an entry
    // shared by many and sent less than a pacing period ago is held back until then.
    void send(std::vector<std::shared_ptr<Entry>>& queued);
    // Queues the held entries again as their time comes, until the hub goes.
    void releaseHeld();

    backend::Store& store_;
    MemoryGiveBack* const memory_;
    const std::shared_ptr<ListenUsage> usage_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<Entry>> entries_; // by what they watch
    std::condition_variable registered_;                              // an entry's store listener was added
    std::unordered_map<uint64_t, std::shared_ptr<Entry>> bySubscription_;
    uint64_t nextSubscription_ = 1;

    // Entries with changes to send, each queued once until it is sent.
    backend::BasicWorker<std::shared_ptr<Entry>> sender_;

    const ListenPacing pacing_;
    std::mutex heldMutex_;
    std::condition_variable heldChanged_;
    std::multimap<std::chrono::steady_clock::time_point, std::shared_ptr<Entry>> held_; // by when due
    bool stopping_ = false;
    backend::Worker pacer_{"lx-listen-pace"};

    // Adds and removes listeners: jobs by address, then by stream, each level served in turn.
    class Registrar;
    std::unique_ptr<Registrar> registrar_;
};

} // namespace net
