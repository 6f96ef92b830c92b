/*
 * Implements and registers the app's callable functions. Each handler receives the HostParts
 * bundle, validates its payload with the payload helpers, requires a uid that passes validUid
 * before it acts for the caller, and maps the result of a Players, store, WordNet or results call
 * to a CallResult. Synchronous handlers are plain functions registered from one table. Word
 * submission and opt-in hand their Reply to the SubmissionWriter, which answers later. The two
 * statistics recomputes share recomputeFor.
 */
#include "backend/functions/Handlers.h"

#include "backend/base/Times.h"
#include "backend/calls/Payload.h"
#include "docmodel/CountryTable.h"

#include <algorithm>
#include <array>
#include <limits>

namespace backend {

namespace {

using payload::Field;
using payload::Kind;
using payload::lowerAscii;
using Data = std::optional<docs::Value>;

// A submitted word may have at most 32 characters.
constexpr size_t kMaxWord = 32;
// The played-words lists are ignored: only the whole payload's size bounds them.
constexpr size_t kAnyListSize = std::numeric_limits<size_t>::max();
constexpr size_t kMaxName = 64; // names and countries echoed by the app; only their size is checked
constexpr size_t kMaxEmail = 254;
// Ages accepted at sign-up run from 18 through 119 inclusive.
constexpr int64_t kMinAge = 18;
constexpr int64_t kMaxAge = 119;

// Flags the picker offers only from a number of games played.
struct LockedFlag {
    std::string_view code;
    int64_t games;
};
// A chosen code equal to one of these needs at least that many games: "2k" with 2499 games played
// is refused, with 2500 accepted.
constexpr std::array<LockedFlag, 3> kLockedFlags = {{{"1k", 1000}, {"2k", 2500}, {"5k", 5000}}};

// Every shape or value failure answers InvalidArgument with its reason.
CallResult invalid(std::string message) {
    return CallResult::fail(Code::InvalidArgument, std::move(message));
}
CallResult unauthenticated() {
    return CallResult::fail(Code::Unauthenticated, "The function must be called while signed in.");
}
// Maps a Players status to the app's answer: Ok carries an empty map, and any code not listed,
// such as Internal, keeps its code with a generic message.
CallResult outcome(Code code) {
    switch (code) {
    case Code::Ok:
        return CallResult::ok(docs::Map{});
    case Code::InvalidArgument:
        return invalid("Invalid username");
    case Code::AlreadyExists:
        return CallResult::fail(code, "Username is taken");
    case Code::NotFound:
        return CallResult::fail(code, "No player record");
    default:
        return CallResult::fail(code, "The change could not be saved");
    }
}

bool signedIn(const CallContext& context) {
    // The same validUid test is applied to uids named in payloads.
    return validUid(context.uid);
}

bool onlyLetters(std::string_view word) {
    // Only lower-case ASCII passes, so callers lower the word first.
    return std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// The one key of a map payload that names a player or a word.
const std::string* singleText(const Data& data, std::string_view key, size_t maxChars, CallResult* error) {
    // On failure the answer is written through error and nullptr is returned; on success the
    // pointer points into data and is valid while data lives.
    const docs::Map* map = payload::asMap(data);
    if (!map) {
        *error = invalid("Expected a map");
        return nullptr;
    }
    if (auto problem = payload::check(*map, {Field{key, Kind::Text, true, maxChars}})) {
        *error = invalid(*problem);
        return nullptr;
    }
    // check has made the key required and a text, so neither lookup here can be null.
    return docs::find(*map, key)->text();
}

// ---- time

CallResult getTime(const HostParts& parts, const CallContext&, const Data& data) {
    // No data or null is accepted; otherwise only a map with an optional short "text" key, which
    // is then ignored.
    if (data && !data->isNull()) {
        const docs::Map* map = payload::asMap(data);
        if (!map)
            return invalid("Expected a map");
        if (auto problem = payload::check(*map, {Field{"text", Kind::Text, false, 64}}))
            return invalid(*problem);
    }
    // Answers the clock's current time under "time3".
    return CallResult::ok(docs::Map{{"time3", isoMillis(parts.clock.now())}});
}

// ---- playing

std::optional<std::string> checkSubmission(const docs::Map& map) {
    // The played-word lists have no entry limit beyond the payload cap, but each element is still
    // shape-checked below.
    if (auto problem = payload::check(
            map, {Field{"purpose", Kind::Text, true, 32}, Field{"word", Kind::Text, true, kMaxWord},
                  Field{"answerarray", Kind::List, false, kAnyListSize},
                  Field{"answerarrayAll", Kind::List, false, kAnyListSize},
                  Field{"username", Kind::Text, false, kMaxName},
                  Field{"country", Kind::Text, false, kMaxName}, Field{"premium", Kind::Text, false, 16}}))
        return problem;
    // Each answerarray element must be a text of at most kMaxName characters.
    if (const docs::List* played = docs::listAt(map, "answerarray"))
        for (const docs::Value& w : *played)
            if (!payload::boundedText(w, kMaxName))
                return "Invalid answerarray";
    if (const docs::List* played = docs::listAt(map, "answerarrayAll"))
        for (const docs::Value& entry : *played) {
            // check returns a reason on failure, which makes this condition true; each entry must
            // be a map holding only these optional keys.
            if (!entry.map() || payload::check(*entry.map(), {Field{"time", Kind::Text, false, kMaxName},
                                                              Field{"value", Kind::Integer, false},
                                                              Field{"word", Kind::Text, false, kMaxName},
                                                              Field{"wordPercent", Kind::Integer, false},
                                                              Field{"yourWordRank", Kind::Integer, false}}))
                return "Invalid answerarrayAll";
        }
    return std::nullopt;
}

// Answers through the writer, which commits words and joins in groups.
void submitWordThree(const HostParts& parts, const CallContext& context, const Data& data, Reply reply) {
    const docs::Map* map = payload::asMap(data);
    if (!map)
        return reply(invalid("Expected a map"));
    // purpose is read before the full check so that a warmup call is answered even when not signed
    // in and without a word.
    const docs::Value* purposeValue = docs::find(*map, "purpose");
    const std::string* purpose = purposeValue ? payload::boundedText(*purposeValue, 32) : nullptr;
    // A warmup purpose counts only as the payload's sole key; with other keys present it falls
    // through to the full check.
    if (purpose && (*purpose == kWarmupFunctions || *purpose == kWarmupLatestGames) && map->size() == 1)
        return reply(CallResult::ok(docs::Map{}));
    if (auto problem = checkSubmission(*map))
        return reply(invalid(*problem));
    // checkSubmission has made purpose required and a text of at most 32 characters, so it is
    // non-null here.
    if (*purpose != kSubmitPurpose)
        return reply(invalid("Unknown purpose"));
    if (!signedIn(context))
        return reply(unauthenticated());
    std::string word = lowerAscii(docs::textOr(*map, "word"));
    // check allows a zero-character word, so an empty word is refused here.
    if (word.empty())
        return reply(invalid("Empty word"));
    // No game may be running between games. The game handle and the reply move into the writer,
    // which answers later.
    auto game = parts.game.get();
    if (!game)
        return reply(CallResult::fail(Code::FailedPrecondition, "No game is running"));
    parts.submissions.submit(context.uid, std::move(game), std::move(word), std::move(reply));
}

void optInToPlay(const HostParts& parts, const CallContext& context, const Data& data, Reply reply) {
    if (!payload::isEmpty(data))
        return reply(invalid("Expected no data"));
    if (!signedIn(context))
        return reply(unauthenticated());
    auto game = parts.game.get();
    if (!game)
        return reply(CallResult::fail(Code::FailedPrecondition, "No game is running"));
    // nullopt in place of a word marks a join rather than a submission.
    parts.submissions.submit(context.uid, std::move(game), std::nullopt, std::move(reply));
}

// ---- the player's settings

int64_t gamesPlayed(const HostParts& parts, const std::string& uid) {
    // The larger of the player record's count and the stats summary's count; a missing document
    // counts as zero.
    int64_t played = 0;
    if (const auto record = parts.store.get("users/" + uid))
        played = docs::integerOr(*record, "gamesplayed");
    if (const auto summary = parts.store.get("users/" + uid + "/statssummary/statssummary"))
        played = std::max(played, docs::integerOr(*summary, "gamesplayed"));
    return played;
}

CallResult updateCountry(const HostParts& parts, const CallContext& context, const Data& data) {
    const docs::Map* map = payload::asMap(data);
    if (!map)
        return invalid("Expected a map");
    if (auto problem = payload::check(
            *map, {Field{"country", Kind::Text, true, 8}, Field{"countryCode", Kind::Text, true, 8}}))
        return invalid(*problem);
    // Both fields must be table codes after lowering, but only countryCode is stored, under both
    // "country" and "countrycode".
    const std::string code = lowerAscii(docs::textOr(*map, "countryCode"));
    if (!docs::countryRow(code) || !docs::countryRow(lowerAscii(docs::textOr(*map, "country"))))
        return invalid("Unknown country code");
    if (!signedIn(context))
        return unauthenticated();
    // The flag lock is checked only after sign-in, so gamesPlayed reads the caller's own
    // documents.
    for (const LockedFlag& flag : kLockedFlags)
        if (code == flag.code && gamesPlayed(parts, context.uid) < flag.games)
            return CallResult::fail(Code::PermissionDenied, "This flag is not unlocked yet");
    return outcome(parts.players.update(context.uid, docs::Map{{"country", code}, {"countrycode", code}}));
}

CallResult updateAutoplay(const HostParts& parts, const CallContext& context, const Data& data) {
    const docs::Map* map = payload::asMap(data);
    // The map must hold exactly one key. A warmup text is answered with no write; any other value
    // must be a boolean.
    if (!map || map->size() != 1)
        return invalid("Expected autoPlayChange");
    const docs::Value* change = docs::find(*map, "autoPlayChange");
    if (change && change->text() && *change->text() == kWarmupAutoplay)
        return CallResult::ok(docs::Map{});
    if (!change || !change->boolean())
        return invalid("Expected autoPlayChange");
    if (!signedIn(context))
        return unauthenticated();
    return outcome(parts.players.update(context.uid, docs::Map{{"autoplay", *change->boolean()}}));
}

CallResult updateTimeWatchedAd(const HostParts& parts, const CallContext& context, const Data& data) {
    if (!payload::isEmpty(data))
        return invalid("Expected no data");
    if (!signedIn(context))
        return unauthenticated();
    // The time recorded is the server clock's, not one from the client.
    return outcome(
        parts.players.update(context.uid, docs::Map{{"timeWatchedAd", toTimestamp(parts.clock.now())}}));
}

// ---- usernames and sign-up

CallResult updateUsername(const HostParts& parts, const CallContext& context, const Data& data) {
    CallResult error;
    // A taken name answers AlreadyExists through outcome.
    const std::string* name = singleText(data, "username", kMaxName, &error);
    if (!name)
        return error;
    if (!signedIn(context))
        return unauthenticated();
    return outcome(parts.players.rename(context.uid, *name));
}

CallResult checkUsernameApp(const HostParts& parts, const CallContext& context, const Data& data) {
    CallResult error;
    const std::string* name = singleText(data, "username", kMaxName, &error);
    if (!name)
        return error;
    // This works when signed out, with an empty uid passed. Any NameCheck other than Available or
    // Taken falls through to "invalid".
    switch (parts.players.checkName(signedIn(context) ? context.uid : std::string(), *name)) {
    case NameCheck::Available:
        return CallResult::ok(docs::Map{{"resp", "available"}});
    case NameCheck::Taken:
        return CallResult::ok(docs::Map{{"resp", "taken"}});
    case NameCheck::Invalid:
        break;
    }
    return CallResult::ok(docs::Map{{"resp", "invalid"}});
}

CallResult getRandomUsername(const HostParts& parts, const CallContext&, const Data& data) {
    if (!payload::isEmpty(data))
        return invalid("Expected no data");
    // Needs no sign-in; the name comes from Players.
    return CallResult::ok(docs::Map{{"username", parts.players.randomFreeName()}});
}

CallResult signUp(const HostParts& parts, const CallContext& context, const Data& data) {
    const docs::Map* map = payload::asMap(data);
    if (!map)
        return invalid("Expected a map");
    if (auto problem = payload::check(*map, {Field{"username", Kind::Text, true, kMaxName},
                                             Field{"email", Kind::Text, true, kMaxEmail},
                                             Field{"age", Kind::Integer, true}}))
        return invalid(*problem);
    // check has made age a required integer, so textOr and integerOr read values that are present.
    const int64_t age = docs::integerOr(*map, "age");
    if (age < kMinAge || age > kMaxAge)
        return invalid("Invalid age");
    if (!signedIn(context))
        return unauthenticated();
    const auto account = parts.accounts.account(context.uid);
    // A uid with no account record is answered as if not signed in.
    if (!account)
        return unauthenticated();
    if (account->anonymous || account->email.empty() ||
        lowerAscii(account->email) != lowerAscii(docs::textOr(*map, "email")))
        return CallResult::fail(Code::PermissionDenied, "The account is not linked to this e-mail address");
    // The e-mail stays in the account store: player documents are readable by every client.
    // A sign-up is answered as done only once it is on disk: the store syncs each commit.
    return outcome(
        parts.players.rename(context.uid, docs::textOr(*map, "username"), docs::Map{{"age", age}}));
}

// ---- definitions and statistics

CallResult getDefinition(const HostParts& parts, const CallContext&, const Data& data) {
    // Words over kMaxName characters are refused before any lookup.
    CallResult error;
    const std::string* text = singleText(data, "word", kMaxName, &error);
    if (!text)
        return error;
    const std::string word = lowerAscii(*text);
    if (word.empty())
        return invalid("Empty word");
    // Availability is tested before the word's letters, so a missing dictionary answers
    // Unavailable even for a word with non-letters.
    if (!parts.wordNet.available())
        return CallResult::fail(Code::Unavailable, "No dictionary");
    // A word with any non-letter is never looked up and answers NotFound.
    auto definition = onlyLetters(word) ? parts.wordNet.define(word) : std::nullopt;
    if (!definition)
        return CallResult::fail(Code::NotFound, "No definition found");
    return CallResult::ok(docs::Value(std::move(*definition)));
}

template <class Recompute>
CallResult recomputeFor(const HostParts& parts, const CallContext& context, const Data& data,
                        Recompute recompute) {
    // The uid named in the payload, up to 128 characters, must pass validUid and have a users
    // document before recompute runs with the current time.
    CallResult error;
    const std::string* uid = singleText(data, "userUid", 128, &error);
    if (!uid)
        return error;
    if (!validUid(*uid))
        return invalid("Invalid userUid");
    if (!signedIn(context))
        return unauthenticated();
    if (!parts.store.get("users/" + *uid))
        return CallResult::fail(Code::NotFound, "No such player");
    recompute(*uid, parts.clock.now());
    return CallResult::ok(docs::Map{});
}

} // namespace

void registerCallables(FunctionRegistry& registry, const HostParts& parts) {
    using Fn = CallResult (*)(const HostParts&, const CallContext&, const Data&);
    // Each function is wrapped with a copy of parts; HostParts holds references, so the copy still
    // reaches the same host objects.
    const std::pair<const char*, Fn> table[] = {
        {"getTime", getTime},
        {"updateCountry", updateCountry},
        {"updateAutoplay", updateAutoplay},
        {"updateTimeWatchedAd", updateTimeWatchedAd},
        {"updateUsername", updateUsername},
        {"checkUsernameApp", checkUsernameApp},
        {"getRandomUsername", getRandomUsername},
        {"signUp", signUp},
        {"getDefinition", getDefinition},
    };
    for (const auto& [name, fn] : table)
        registry.add(name, [parts, fn = fn](const CallContext& c, const Data& d) { return fn(parts, c, d); });
    using AsyncFn = void (*)(const HostParts&, const CallContext&, const Data&, Reply);
    // These answer through the SubmissionWriter, so they are added with addAsync and may reply
    // later on another thread.
    const std::pair<const char*, AsyncFn> grouped[] = {
        {"submitWordThree", submitWordThree},
        {"optInToPlay", optInToPlay},
    };
    for (const auto& [name, fn] : grouped)
        registry.addAsync(name, [parts, fn = fn](const CallContext& c, const Data& d, Reply r) {
            fn(parts, c, d, std::move(r));
        });
    registry.add("statsSummaryManual", [parts](const CallContext& c, const Data& d) {
        // The inner lambda refers to the outer lambda's own copy of parts, which lives as long as
        // the registered handler.
        return recomputeFor(parts, c, d, [&](const std::string& uid, TimePoint now) {
            parts.results.recomputeStatsSummary(uid, now);
        });
    });
    registry.add("personalStats", [parts](const CallContext& c, const Data& d) {
        return recomputeFor(parts, c, d, [&](const std::string& uid, TimePoint now) {
            parts.results.recomputePersonalStats(uid, now);
        });
    });
}

} // namespace backend
