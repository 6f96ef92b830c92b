#pragma once
// The bounds of what listener streams hold: the targets and bytes of one session, one address and
// the whole host, and the streams open per connection, session and address.

#include "net/server/FairShare.h"
#include "net/server/MemoryGiveBack.h"
#include "net/server/NetServer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

namespace net {

// What the listener streams of one session, of one address or of the whole host hold: targets,
// and bytes. A body or a hub entry that several of them share counts once here while any of them
// holds it, so that a game's results written to every player count as the one copy that exists.
struct ListenUsage {
    std::atomic<int64_t> targets{0};
    std::atomic<int64_t> bytes{0};

    // Counts `size` bytes for `what` unless something here holds it already. Each hold is matched
    // by one release, made while `what` still lives, so that its address names nothing else meanwhile.
    void holdShared(const void* what, int64_t size);
    void releaseShared(const void* what);

private:
    struct Shared {
        int64_t holders = 0;
        int64_t bytes = 0;
    };
    std::mutex mutex_;
    std::unordered_map<const void*, Shared> shared_;
};

// What one stream counts against: its session's, its address's and the host's bounds.
class ListenBudget {
public:
    // A target's own share of the bytes held: its place in the stream and among its entry's
    // subscribers. The entry it shares (its key, query, rows and first result) and the results
    // queued for it are counted on top, each once per session, address and host.
    static constexpr int64_t kTargetBytes = 4 << 10;

    ListenBudget() = default;
    ListenBudget(const ServerOptions& options, std::shared_ptr<ListenUsage> session,
                 std::shared_ptr<ListenUsage> address, std::shared_ptr<ListenUsage> host,
                 std::shared_ptr<FairShare> hostTargets, std::string addressKey)
        : options_(&options), session_(std::move(session)), address_(std::move(address)),
          host_(std::move(host)), hostTargets_(std::move(hostTargets)), addressKey_(std::move(addressKey)) {}

    // Counts one more target, or the refusal that names the bound it would pass.
    [[nodiscard]] std::optional<std::string> addTarget() const;
    void removeTarget() const;
    // `bytes` held for `what`, shared with other holders: counted once in each of the session,
    // the address and, unless `host` is false, the host, until its last holder there releases it.
    void holdShared(const void* what, int64_t bytes, bool host = true) const;
    void releaseShared(const void* what, bool host = true) const;
    // The bound of bytes held that is passed, if any.
    [[nodiscard]] std::optional<std::string> overBytes() const;

private:
    // The last tenth of the host's room is kept for addresses that hold little, so that a few
    // busy addresses cannot fill the host and shut everyone else out.
    [[nodiscard]] int64_t hostShare(int64_t bound, int64_t addressHolds, int64_t addressBound) const {
        return addressHolds < addressBound / 10 ? bound : bound - bound / 10;
    }

    const ServerOptions* options_ = nullptr;
    std::shared_ptr<ListenUsage> session_;
    std::shared_ptr<ListenUsage> address_;
    std::shared_ptr<ListenUsage> host_;
    // The host's targets, shared among the addresses that hold them; addressKey_'s are this stream's.
    std::shared_ptr<FairShare> hostTargets_;
    std::string addressKey_;
};

// Open listener streams per connection, per session and per address, each within its bound, and
// what they hold.
class StreamCounts {
public:
    struct Keys {
        std::string connection;
        std::string session;
        std::string address;
    };

    // Asks `memory` to give back what a stream held once it closes. What the host's streams hold is
    // counted in `host`, with the hub's entries.
    StreamCounts(const ServerOptions& options, MemoryGiveBack& memory,
                 std::shared_ptr<ListenUsage> host = std::make_shared<ListenUsage>())
        : options_(options), memory_(memory), host_(std::move(host)),
          hostTargets_(std::make_shared<FairShare>(options.targetsPerHost, options.targetsPerHost / 10,
                                                   options.targetsPerNewcomer)) {}

    // Counts one more stream for `keys` when every bound has room: its budget, or the refusal that
    // names the bound.
    std::variant<ListenBudget, std::string> open(const Keys& keys);
    void close(const Keys& keys);

    [[nodiscard]] const ListenUsage& host() const { return *host_; }

private:
    struct Held {
        int streams = 0;
        std::shared_ptr<ListenUsage> usage = std::make_shared<ListenUsage>();
    };
    using Map = std::unordered_map<std::string, Held>;
    static int count(const Map& map, const std::string& key) {
        auto it = map.find(key);
        return it == map.end() ? 0 : it->second.streams;
    }
    static void release(Map& map, const std::string& key) {
        auto it = map.find(key);
        if (it != map.end() && --it->second.streams <= 0)
            map.erase(it);
    }

    const ServerOptions& options_;
    MemoryGiveBack& memory_;
    std::mutex mutex_;
    Map byConnection_;
    Map bySession_;
    Map byAddress_;
    const std::shared_ptr<ListenUsage> host_;
    const std::shared_ptr<FairShare> hostTargets_;
};

} // namespace net
