#pragma once
// Turns a listener stream's messages into snapshots on a thread of its own: it inflates and decodes
// them in arrival order, rebuilds each target's result from its changes, and passes on a result only
// when it differs from the last one passed on. Targets are added, forgotten and restarted through
// the same queue as the messages, so each takes effect exactly between the messages around it.
// Every call may come from any thread; `deliver` runs on the decoder's thread.

#include "backend/base/Worker.h"
#include "net/proto/documents.pb.h"
#include "platform/DocumentStore.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

[[nodiscard]] DocumentSnapshot snapshotOf(const std::string& path, bool exists, docs::Map data);

class ListenDecoder {
public:
    struct Result {
        uint64_t generation = 0; // of the stream the message came on
        uint64_t target = 0;
        std::optional<QString> error;       // the target was dropped and is forgotten here
        DocumentSnapshot document;          // a document target's
        std::vector<DocumentSnapshot> rows; // a query target's
    };
    using Deliver = std::function<void(Result)>;

    explicit ListenDecoder(Deliver deliver);
    // Finishes the message in hand and drops the queued ones.
    ~ListenDecoder();
    // The same, at once: no reader runs after it returns, though a stream still holds the decoder.
    void stop();
    ListenDecoder(const ListenDecoder&) = delete;
    ListenDecoder& operator=(const ListenDecoder&) = delete;

    // A document target's snapshots go with `reader`'s result, worked out here.
    void addTarget(uint64_t id, lexaro::net::AddTarget target, SnapshotReader reader = {});
    void forget(uint64_t id);
    // Messages of earlier streams are dropped from now on, and every target's result is rebuilt
    // from the next stream's. With `sameReader`, a result equal to the last one passed on is not
    // passed on again; otherwise (another account) the next one always is.
    void restart(uint64_t generation, bool sameReader);
    void decode(uint64_t generation, lexaro::net::ListenResponse response);

private:
    struct Target {
        lexaro::net::AddTarget add;
        SnapshotReader reader;
        // The host's result as rebuilt from its changes, and what was last passed on.
        std::map<std::string, docs::Map> rows;
        std::vector<std::string> order;
        std::optional<DocumentSnapshot> lastDocument;
        std::optional<std::vector<DocumentSnapshot>> lastRows;
    };
    void post(std::function<void()> job);
    void received(uint64_t generation, const lexaro::net::ListenResponse& response);
    // A document's data; the same large document arriving for several targets is decoded once.
    std::optional<docs::Map> decoded(const std::string& path, const std::string& bytes, bool deflated);

    Deliver deliver_;
    // Set by stop(): the jobs of the batch in hand that have not begun are skipped.
    std::atomic<bool> stopping_{false};
    // The decoder thread's own.
    std::map<uint64_t, Target> targets_;
    uint64_t generation_ = 0;
    struct Recent {
        std::string path;
        std::string bytes;
        bool deflated = false;
        docs::Map data;
    };
    std::deque<Recent> recent_;
    backend::Worker worker_; // last: its thread starts once the rest is built
};

} // namespace platform
