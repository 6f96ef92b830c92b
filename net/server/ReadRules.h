#pragma once
// Who may read what over the network: one table, a row for each document or collection the app
// reads. Anything else is refused, as is any read without a session.

#include "backend/store/Store.h"
#include "net/proto/documents.pb.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace net {

enum class Readers {
    AnyPlayer,         // any signed-in player, anonymous ones included
    Owner,             // only the player whose id is the pattern's {uid}
    OwnerUntilResults, // the owner; everyone once {game} has its results (a rival's live words)
};

struct ReadRule {
    // Segments are literal, or {uid} (the owner's id), {game} (a game's id); a query rule names the
    // collection it asks.
    std::string_view pattern;
    bool query = false;
    Readers readers = Readers::AnyPlayer;
    // Queries the app always limits: a larger limit, or none, is refused. 0: asked without a limit,
    // over a collection the host keeps small.
    int64_t largestLimit = 0;
    // The one field the app's queries of the collection filter on, always: a query without that
    // filter, or with any other, is refused. Empty: the app asks without filters, and any is refused.
    std::string_view filter = {};
};

[[nodiscard]] std::span<const ReadRule> readRules();

// Why `uid` may not read the document at `path`; nullopt when it may.
[[nodiscard]] std::optional<std::string> documentRefusal(const backend::Store& store, const std::string& uid,
                                                         const std::string& path);
// Why `uid` may not ask `query`; nullopt when it may.
[[nodiscard]] std::optional<std::string> queryRefusal(const backend::Store& store, const std::string& uid,
                                                      const lexaro::net::QuerySpec& query);

} // namespace net
