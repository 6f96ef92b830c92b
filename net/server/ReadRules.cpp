/*
 * Decides whether a session may read a document or ask a query. The path is split into segments
 * and matched against the first table rule of the same kind and length, whose {uid} and {game}
 * segments capture the owner and the game. A query must then keep to the rule's limit and single
 * filter. The rule's readers are checked last, and for OwnerUntilResults that may read the game's
 * document from the store.
 */
#include "net/server/ReadRules.h"

#include "docmodel/Path.h"
#include "net/Wire.h"

#include <algorithm>
#include <vector>

namespace net {

namespace {

using enum Readers;
// Values for a rule's query field, so the table reads as document or query rows.
constexpr bool kDocument = false;
constexpr bool kQuery = true;

// clang-format off
constexpr ReadRule kReadRules[] = {
    // pattern                                                  kind       readers            limit  filter
    {"users/{uid}",                                             kDocument, Owner},
    {"users/{uid}/games",                                       kQuery,    AnyPlayer,         2},
    {"users/{uid}/games2/{game}/words",                         kQuery,    OwnerUntilResults},
    {"users/{uid}/analysis/{game}",                             kDocument, OwnerUntilResults},
    {"users/{uid}/statssummary/statssummary",                   kDocument, AnyPlayer},
    {"users/{uid}/advancedstats/personalstats",                 kDocument, AnyPlayer},
    {"users/{uid}/wordarrayunique/1",                           kDocument, AnyPlayer},
    {"games2",                                                  kQuery,    AnyPlayer,         1},
    {"games2/{game}",                                           kDocument, AnyPlayer},
    {"games2/{game}/roundscores/{uid}",                         kDocument, Owner},
    {"lastonline",                                              kQuery,    AnyPlayer,         0,     "gameID"},
    {"lastonline/{uid}",                                        kDocument, AnyPlayer},
    {"newleaderboardusers/{uid}/games/{game}",                  kDocument, AnyPlayer},
    {"newleaderboardusers/{uid}/leaderboardarray",              kQuery,    AnyPlayer},
    {"newleaderboardarray/leaderboardarray/leaderboardarray",   kQuery,    AnyPlayer},
    {"testRatingDelta/{game}",                                  kDocument, AnyPlayer},
    {"announcements",                                           kQuery,    AnyPlayer,         10,    "active"},
    {"ads/showads",                                             kDocument, AnyPlayer},
};
// clang-format on

struct Match {
    // What a match captured: the rule, and the path's {uid} and {game} segments, empty when the
    // pattern has none.
    const ReadRule* rule = nullptr;
    std::string owner;
    std::string game;
};

// Splits on every slash and keeps empty segments: "games2/g1" gives two parts, "a//b" gives three
// with an empty middle, and an empty path gives one empty part.
std::vector<std::string_view> segments(std::string_view path) {
    std::vector<std::string_view> out;
    for (size_t start = 0;;) {
        const size_t slash = path.find('/', start);
        out.push_back(path.substr(start, slash - start));
        if (slash == std::string_view::npos)
            return out;
        start = slash + 1;
    }
}

// The first rule in table order wins, and a placeholder takes any segment, even an empty one:
// "users/u1/games" as a query matches users/{uid}/games with owner "u1".
std::optional<Match> match(std::string_view path, bool query) {
    const auto parts = segments(path);
    for (const ReadRule& rule : kReadRules) {
        if (rule.query != query)
            continue;
        const auto pattern = segments(rule.pattern);
        if (pattern.size() != parts.size())
            continue;
        Match m{&rule, {}, {}};
        bool same = true;
        for (size_t i = 0; same && i < parts.size(); ++i) {
            if (pattern[i] == "{uid}")
                m.owner = parts[i];
            else if (pattern[i] == "{game}")
                m.game = parts[i];
            else
                same = pattern[i] == parts[i];
        }
        if (same)
            return m;
    }
    return std::nullopt;
}

// A game counts as having results once its games2 document exists and holds an allranks field.
bool hasResults(const backend::Store& store, const std::string& game) {
    const auto document = store.read("games2/" + game);
    return document && docs::find(*document, "allranks");
}

std::optional<std::string> readerRefusal(const backend::Store& store, const std::string& uid, const Match& m,
                                         std::string_view path) {
    // An empty uid owns nothing, even a path whose {uid} segment is empty.
    const bool owner = !uid.empty() && m.owner == uid;
    switch (m.rule->readers) {
    case AnyPlayer:
        return std::nullopt;
    case Owner:
        if (owner)
            return std::nullopt;
        return "Only its owner may read " + clipped(path);
    case OwnerUntilResults:
        if (owner || hasResults(store, m.game))
            return std::nullopt;
        return "Only its owner may read " + clipped(path) + " before the game's results";
    }
    return "Reading " + clipped(path) + " is not allowed";
}

} // namespace

std::span<const ReadRule> readRules() {
    return kReadRules;
}

std::optional<std::string> documentRefusal(const backend::Store& store, const std::string& uid,
                                           const std::string& path) {
    // Only document rows are tried, so a collection path such as "games2" is refused here even
    // though a query row names it.
    const auto m = match(path, false);
    if (!m)
        return "Reading " + clipped(path) + " is not allowed";
    return readerRefusal(store, uid, *m, path);
}

std::optional<std::string> queryRefusal(const backend::Store& store, const std::string& uid,
                                        const lexaro::net::QuerySpec& query) {
    const std::string& path = query.collection();
    const auto m = match(path, true);
    if (!m)
        return "Querying " + clipped(path) + " is not allowed";
    const ReadRule& rule = *m->rule;
    // For games2, whose largest limit is 1, a query without a limit or with limit 2 is refused;
    // rules with 0 take any limit or none.
    if (rule.largestLimit > 0 && (!query.has_limit() || query.limit() > rule.largestLimit))
        return "Queries of " + clipped(path) + " need a limit of at most " +
               std::to_string(rule.largestLimit);
    // Each filter costs a comparison per row read: only the app's one filter is taken.
    const bool appFilter = rule.filter.empty()
                               ? query.equal().empty()
                               : query.equal().size() == 1 && query.equal(0).field() == rule.filter;
    // For lastonline, one equality filter on gameID passes, while none, two, or one on another
    // field fails; rules without a filter pass only with no equality filters.
    if (!appFilter && rule.filter.empty())
        return "Queries of " + clipped(path) + " take no filter";
    if (!appFilter)
        return "Queries of " + clipped(path) + " must ask for one \"" + std::string(rule.filter) +
               "\" and nothing else";
    // The readers check comes last, so a query already refused for its shape never reads the
    // game's document.
    return readerRefusal(store, uid, *m, path);
}

} // namespace net
