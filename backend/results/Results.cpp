#include "backend/results/Results.h"

#include "backend/base/Parallel.h"
#include "backend/base/Times.h"
#include "backend/game/Games.h"
#include "backend/results/Rating.h"
#include "backend/results/ResultsHistory.h"
#include "docmodel/Json.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>

namespace backend {
namespace {

using docs::List;
using docs::Map;
using docs::Timestamp;
using docs::Value;

constexpr size_t kTopWordsListed = 100;
constexpr size_t kEarlierWordsListed = 100;
constexpr size_t kBetterWordsPerWord = 5;
constexpr size_t kMostUsedWordsListed = 10;
// Players whose documents of one step go into one commit.
constexpr size_t kPlayersPerCommit = 500;
// Players, and played words, that a thread takes at a time when the work is spread.
constexpr size_t kPlayersPerTask = 8;
constexpr size_t kWordsPerTask = 32;

const std::string kLeaderboardCollection = "newleaderboardarray/leaderboardarray/leaderboardarray";
const std::string kLeaderboardId = "current";

// "YYYY-MM" of the UTC month; also the id of the per-month documents, so that they sort by date.
std::string monthOf(Timestamp t) {
    using namespace std::chrono;
    const year_month_day day{floor<days>(sys_time<microseconds>(microseconds(t.micros)))};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u", int(day.year()), unsigned(day.month()));
    return text;
}

// A document id: one path segment, so it can never reach another document.
bool validId(const std::string& id) {
    return !id.empty() && id.find('/') == std::string::npos;
}

std::string userPath(const std::string& uid) {
    return "users/" + uid;
}
std::string summaryPath(const std::string& uid) {
    return "users/" + uid + "/statssummary/statssummary";
}
std::string personalStatsPath(const std::string& uid) {
    return "users/" + uid + "/advancedstats/personalstats";
}
std::string uniqueWordsPath(const std::string& uid) {
    return "users/" + uid + "/wordarrayunique/1";
}

// The player a document is about, empty for any other document.
std::string_view ownerOf(std::string_view path) {
    for (std::string_view root : {"users/", "newleaderboardusers/"}) {
        if (path.starts_with(root)) {
            path.remove_prefix(root.size());
            return path.substr(0, path.find('/'));
        }
    }
    return {};
}

bool premiumOf(const Map& user) {
    if (const Value* v = docs::find(user, "premium"); v && v->boolean())
        return *v->boolean();
    return docs::textOr(user, "premium") == "premium";
}

// The mean percent of the first `n` words, on the 0-1 scale.
double meanPercent(const std::vector<PlayedWord>& words, size_t n) {
    n = std::min(n, words.size());
    if (n == 0)
        return 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += double(words[i].percent);
    return sum / double(n) / 100.0;
}

Map summaryDocument(const PlayerHistory& history, int64_t rank) {
    return Map{{"rating", history.totals.rating()},
               {"rank", rank},
               {"gamesplayed", history.totals.gamesPlayed},
               {"uniquewords", int64_t(history.words.size())}};
}

Map personalStatsDocument(const PlayerHistory& history) {
    std::vector<std::pair<std::string_view, int64_t>> byUse;
    byUse.reserve(history.words.size());
    for (const auto& [word, record] : history.words)
        byUse.emplace_back(word, record.count);
    size_t listed = std::min(kMostUsedWordsListed, byUse.size());
    std::partial_sort(byUse.begin(), byUse.begin() + ptrdiff_t(listed), byUse.end(),
                      [](const auto& a, const auto& b) {
                          return a.second != b.second ? a.second > b.second : a.first < b.first;
                      });
    List frequencies;
    for (size_t i = 0; i < listed; ++i)
        frequencies.push_back(Map{{"word", std::string(byUse[i].first)}, {"frequency", byUse[i].second}});
    Map out{{"wordfrequencyarray", std::move(frequencies)}};
    if (const auto& best = history.totals.bestWord) {
        out["allletters"] = best->allletters;
        out["topWord"] = Map{{"word", best->word}, {"points", best->points}};
    }
    return out;
}

Map uniqueWordsDocument(const PlayerHistory& history) {
    return Map{{"words", wordList(history)}};
}

struct RankedEntry {
    double rating = 0.0;
    std::string uid;
    Map entry;
};

// Leaderboard entries best first; equal ratings in a fixed order, by player id.
std::vector<RankedEntry> rankEntries(std::map<std::string, Map>&& byUid) {
    std::vector<RankedEntry> ranked;
    ranked.reserve(byUid.size());
    for (auto& [uid, entry] : byUid)
        ranked.push_back({docs::realOr(entry, "topNRating"), uid, std::move(entry)});
    std::sort(ranked.begin(), ranked.end(), [](const RankedEntry& a, const RankedEntry& b) {
        return a.rating != b.rating ? a.rating > b.rating : a.uid < b.uid;
    });
    return ranked;
}

std::unordered_map<std::string, int64_t> placesOf(const std::vector<RankedEntry>& ranked) {
    std::vector<double> ratings;
    ratings.reserve(ranked.size());
    for (const RankedEntry& r : ranked)
        ratings.push_back(r.rating);
    std::vector<int64_t> places = sharedPlaces(ratings);
    std::unordered_map<std::string, int64_t> out;
    for (size_t i = 0; i < ranked.size(); ++i)
        out.emplace(ranked[i].uid, places[i]);
    return out;
}

// The board's possible words that contain a played word and are worth more, best first; found
// through the shortest list of words sharing one of its letter pairs, and kept for the next player.
class BetterWordFinder {
public:
    explicit BetterWordFinder(const BoardAnalysis& board) : words_(board.possibleWords()) {
        for (uint32_t i = 0; i < words_.size(); ++i) {
            const std::string& w = words_[i].word;
            for (size_t k = 0; k + 1 < w.size(); ++k) {
                int pair = pairIndex(w[k], w[k + 1]);
                if (pair < 0)
                    continue;
                std::vector<uint32_t>& holders = byPair_[size_t(pair)];
                if (holders.empty() || holders.back() != i)
                    holders.push_back(i);
            }
        }
    }

    // Searches every played word not searched before, on several threads.
    void searchAll(const std::vector<const PlayedWord*>& played) {
        std::vector<std::pair<const PlayedWord*, List*>> fresh;
        for (const PlayedWord* w : played) {
            auto [it, isNew] = found_.try_emplace(w->word);
            if (isNew)
                fresh.emplace_back(w, &it->second);
        }
        parallelFor(fresh.size(), kWordsPerTask, [&](size_t i) {
            *fresh[i].second = search(fresh[i].first->word, fresh[i].first->value);
        });
    }

    // The words found for a word that searchAll was given.
    [[nodiscard]] const List& containing(const std::string& played) const { return found_.at(played); }

private:
    static int pairIndex(char a, char b) {
        if (a < 'a' || a > 'z' || b < 'a' || b > 'z')
            return -1;
        return (a - 'a') * 26 + (b - 'a');
    }

    List search(const std::string& played, int64_t value) const {
        const std::vector<uint32_t>* shortest = nullptr;
        for (size_t k = 0; k + 1 < played.size(); ++k) {
            int pair = pairIndex(played[k], played[k + 1]);
            if (pair < 0)
                return {};
            if (!shortest || byPair_[size_t(pair)].size() < shortest->size())
                shortest = &byPair_[size_t(pair)];
        }
        List better;
        if (!shortest)
            return better;
        for (uint32_t i : *shortest) {
            const ScoredWord& candidate = words_[i];
            if (candidate.value <= value)
                break;
            if (candidate.word.size() > played.size() && candidate.word.find(played) != std::string::npos) {
                better.push_back(Map{{"from", played}, {"value", candidate.value}, {"word", candidate.word}});
                if (better.size() == kBetterWordsPerWord)
                    break;
            }
        }
        return better;
    }

    const std::vector<ScoredWord>& words_;
    std::array<std::vector<uint32_t>, size_t{26} * 26> byPair_;
    std::unordered_map<std::string, List> found_;
};

struct Player {
    std::string uid;
    std::string username;
    std::string country;
    bool premium = false;
    PlayedGame game;
    std::optional<double> performance;
    int64_t place = 0;
    PlayerHistory before; // its words move to `after` when the game advances
    StoredHistory after;
    std::string recentGamesDocument; // the newest of each kind of history document before this game
    std::string ratingHistoryDocument;
    bool advances = true; // false when a later game was already counted (see StoredHistory::takeBefore)
    bool exists = true;   // the account still existed when the statistics were written

    [[nodiscard]] const PlayerHistory& history() const { return advances ? after.history : before; }
    [[nodiscard]] double previousRating() const { return before.totals.rating(); }
    [[nodiscard]] double rating() const { return history().totals.rating(); }
    [[nodiscard]] double ratingDelta() const { return performance ? rating() - previousRating() : 0.0; }
    [[nodiscard]] bool newPlayer() const { return isNewPlayer(history().totals.ratedGames); }
};

// One call of writeResults: reads what the game needs once and builds each step's writes.
class ResultsRun {
public:
    ResultsRun(Store& store, const FinishedGame& game, TimePoint now)
        : store_(store), game_(game), date_(toTimestamp(game.start)), month_(monthOf(date_)),
          now_(toTimestamp(now)) {}

    [[nodiscard]] bool valid() const { return validId(game_.gameID); }
    [[nodiscard]] bool hasPlayers() const { return !players_.empty(); }

    void readPlayers() {
        const std::vector<Document> markers =
            store_.query(Query{"games2/" + game_.gameID + "/roundscores", {}, {}, {}});
        std::vector<std::optional<Player>> read(markers.size());
        parallelFor(markers.size(), kPlayersPerTask, [&](size_t i) { read[i] = readPlayer(markers[i].id); });
        for (std::optional<Player>& p : read) {
            if (p)
                players_.push_back(std::move(*p));
        }
        std::sort(players_.begin(), players_.end(), [](const Player& a, const Player& b) {
            int64_t sa = a.game.score(), sb = b.game.score();
            return sa != sb ? sa > sb : a.uid < b.uid;
        });
        std::vector<int64_t> scores;
        for (const Player& p : players_)
            scores.push_back(p.game.score());
        std::vector<int64_t> places = sharedPlaces(scores);
        for (size_t i = 0; i < players_.size(); ++i)
            players_[i].place = places[i];
    }

    // A player who played a word in this game, with the history before it; none for a deleted account.
    [[nodiscard]] std::optional<Player> readPlayer(const std::string& uid) const {
        const auto user = store_.read(userPath(uid));
        if (!user)
            return std::nullopt;
        Player p;
        p.game =
            PlayedGame{game_.gameID, date_, letters_,
                       readPlayedWords(
                           store_.query(Query{storedWordsCollection(uid, game_.gameID), {}, {}, {}}), date_)};
        if (p.game.words.empty())
            return std::nullopt;
        p.uid = uid;
        p.username = docs::textOr(*user, "username");
        p.country = docs::textOr(*user, "country");
        p.premium = premiumOf(*user);
        p.performance = p.game.performance();
        StoredHistory stored = StoredHistory::decode(store_.read(historyPath(uid)).get());
        p.recentGamesDocument = stored.recentGamesDocument;
        p.ratingHistoryDocument = stored.ratingHistoryDocument;
        p.before = std::move(stored).takeBefore(p.game, &p.advances);
        if (p.advances)
            p.after = StoredHistory::afterAdding(std::move(p.before), p.game);
        p.after.recentGamesDocument = p.recentGamesDocument;
        p.after.ratingHistoryDocument = p.ratingHistoryDocument;
        return p;
    }

    // What the results document lists.
    [[nodiscard]] WrittenResults written() const {
        WrittenResults counted{players_.size(), 0};
        for (const Player& p : players_)
            counted.words += p.game.words.size();
        return counted;
    }

    // Frees the players' histories on several threads, as they were read.
    void release() {
        parallelFor(players_.size(), kPlayersPerTask,
                    [&](size_t i) { [[maybe_unused]] Player gone = std::move(players_[i]); });
        players_.clear();
    }

    // The players in the order of the results; each per-player step below takes a share of them.
    [[nodiscard]] std::span<Player> players() { return players_; }

    // Step 1: each player's analysis of the board.
    std::vector<Write> analyses(std::span<Player> share) {
        if (game_.board && !finder_) {
            const auto& possible = game_.board->possibleWords();
            List top;
            for (size_t i = 0; i < possible.size() && i < kTopWordsListed; ++i)
                top.push_back(Map{{"value", possible[i].value}, {"word", possible[i].word}});
            topWords_ = std::move(top);
            finder_.emplace(*game_.board);
            possibleByWord_.reserve(possible.size());
            for (uint32_t i = 0; i < possible.size(); ++i)
                possibleByWord_.emplace(possible[i].word, i);
            possibleEntries_.resize(possible.size());
        }
        // What several players share is worked out first, so that the players' documents can then be
        // built on several threads from parts that no longer change.
        std::vector<std::vector<uint32_t>> earlier(share.size());
        if (finder_) {
            std::vector<const PlayedWord*> played;
            for (const Player& p : share) {
                for (const PlayedWord& w : p.game.words)
                    played.push_back(&w);
            }
            finder_->searchAll(played);
            parallelFor(share.size(), kPlayersPerTask,
                        [&](size_t i) { earlier[i] = earlierWords(share[i]); });
            const auto& possible = game_.board->possibleWords();
            for (const std::vector<uint32_t>& ids : earlier) {
                for (uint32_t id : ids) {
                    if (possibleEntries_[id].isNull())
                        possibleEntries_[id] =
                            Map{{"value", possible[id].value}, {"word", possible[id].word}};
                }
            }
        }
        return perPlayer(share, [&](size_t i, const Player& p, std::vector<Write>& writes) {
            List better;
            List unique;
            for (const PlayedWord& w : p.game.words) {
                if (finder_) {
                    const List& found = finder_->containing(w.word);
                    better.insert(better.end(), found.begin(), found.end());
                }
                // Adding this game leaves every word's standing before its date as it was.
                if (!p.history().playedBefore(w.word, date_))
                    unique.emplace_back(w.word);
            }
            List earlierEntries;
            earlierEntries.reserve(earlier[i].size());
            for (uint32_t id : earlier[i])
                earlierEntries.push_back(possibleEntries_[id]);
            Map analysis{
                {"gameLetters", letters_},         {"date", date_},
                {"gameid", game_.gameID},          {"uid", p.uid},
                {"roundscore", p.game.score()},    {"userWordArrayValues", std::move(earlierEntries)},
                {"topHundredWords", topWords_},    {"potentialBetterWordsWithUsedWord", std::move(better)},
                {"uniqueWords", std::move(unique)}};
            writes.push_back(
                {Write::Kind::Set, "users/" + p.uid + "/analysis/" + game_.gameID, std::move(analysis)});
        });
    }

    // Step 2: each player's rating outcome, and the rating history of the rated.
    std::vector<Write> ratingOutcomes(std::span<Player> share) {
        return perPlayer(share, [&](size_t, Player& p, std::vector<Write>& writes) {
            Map ratingObject = ratingEntry(p);
            Map outcome{{"ratingobj", ratingObject},
                        {"date", date_},
                        {"previousrating", p.previousRating()},
                        {"ratingdelta", p.ratingDelta()},
                        {"topNRating", p.rating()}};
            // Without "newuser" the app shows that the player must play three words.
            if (p.performance)
                outcome["newuser"] = p.newPlayer();
            writes.push_back({Write::Kind::Set, "newleaderboardusers/" + p.uid + "/games/" + game_.gameID,
                              std::move(outcome)});
            if (p.performance)
                writes.push_back(ratingHistoryWrite(p, std::move(ratingObject)));
        });
    }

    // Step 3: every player's rating change, in the order of the results.
    std::vector<Write> ratingChanges() const {
        List changes;
        for (const Player& p : players_)
            changes.push_back(Map{{"ratingDelta", p.ratingDelta()},
                                  {"didPlayThreeWords", p.performance.has_value()},
                                  {"gameid", game_.gameID},
                                  {"newUser", p.newPlayer()},
                                  {"uid", p.uid}});
        return {{Write::Kind::Set, "testRatingDelta/" + game_.gameID,
                 Map{{"allPlayersRatingChanges", std::move(changes)}}}};
    }

    // Step 4: the game joins each player's newest recent-games document.
    std::vector<Write> recentGames(std::span<Player> share) {
        return perPlayer(share, [&](size_t, Player& p, std::vector<Write>& writes) {
            Map entry{{"highestword", p.game.words.front().word},
                      {"gameID", game_.gameID},
                      {"highestwordvalue", p.game.words.front().value},
                      {"totalplayers", int64_t(players_.size())},
                      {"rank", p.place},
                      {"score", p.game.score()},
                      {"gameDate", date_},
                      {"gameLetters", letters_},
                      {"country", p.country},
                      {"uid", p.uid},
                      {"username", p.username}};
            writes.push_back(addToHistory(recentGamesCollection(p.uid), p.recentGamesDocument,
                                          p.after.recentGamesDocument, {"games", "gameID", "gameDate", true},
                                          std::move(entry)));
        });
    }

    // Works out the monthly leaderboard that step 6 writes; the places feed step 5's ranks.
    void rankLeaderboard() {
        for (Player& p : players_)
            p.exists = store_.exists(userPath(p.uid));

        std::map<std::string, Map> thisMonth;
        for (const Document& d : store_.query(Query{kLeaderboardCollection, {}, {}, {}})) {
            if (d.id != kLeaderboardId)
                strayLeaderboards_.push_back(d.path);
            const List* entries = docs::listAt(d.data, "leaderboardArray");
            if (!entries)
                continue;
            bool sameMonth = docs::textOr(d.data, "month") == month_;
            for (const Value& e : *entries) {
                const Map* entry = e.map();
                std::string uid = entry ? docs::textOr(*entry, "uid") : std::string();
                if (!validId(uid))
                    continue;
                listedBefore_.insert(uid);
                if (sameMonth)
                    thisMonth[uid] = *entry;
            }
        }
        for (const Player& p : players_) {
            bool listed = thisMonth.count(p.uid) != 0;
            if (!p.exists)
                thisMonth.erase(p.uid);
            else if (listed || (p.performance && !p.newPlayer()))
                thisMonth[p.uid] = Map{{"username", p.username},
                                       {"uid", p.uid},
                                       {"topNRating", p.rating()},
                                       {"country", p.country},
                                       {"premium", p.premium}};
        }
        // Entries of other players: deleted accounts leave the board; the rest keep their rank current.
        std::set<std::string> others = listedBefore_;
        for (const auto& entry : thisMonth)
            others.insert(entry.first);
        for (const Player& p : players_)
            others.erase(p.uid);
        for (const std::string& uid : others) {
            auto user = store_.get(userPath(uid));
            if (user)
                otherUsers_.emplace(uid, std::move(*user));
            else
                thisMonth.erase(uid);
        }
        leaderboard_ = rankEntries(std::move(thisMonth));
        places_ = placesOf(leaderboard_);
    }

    // Step 5: each player's record, summary, personal statistics, words and history; with the last
    // share, the rank of every other player whose place on the monthly leaderboard changed.
    std::vector<Write> statistics(std::span<Player> share) const {
        std::vector<Write> writes = perPlayer(share, [&](size_t, const Player& p, std::vector<Write>& out) {
            if (!p.exists)
                return;
            const PlayerHistory& history = p.history();
            Map summary = summaryDocument(history, placeOf(p.uid));
            out.push_back({Write::Kind::Merge, userPath(p.uid), summary});
            out.push_back({Write::Kind::Set, summaryPath(p.uid), std::move(summary)});
            out.push_back({Write::Kind::Set, personalStatsPath(p.uid), personalStatsDocument(history)});
            // The history document lists the same words: one list, encoded once.
            const Value words = wordList(history);
            out.push_back({Write::Kind::Set, uniqueWordsPath(p.uid), Map{{"words", words}}});
            if (p.advances)
                out.push_back({Write::Kind::Set, historyPath(p.uid), p.after.encode(words)});
        });
        if (share.empty() || &share.back() != &players_.back())
            return writes;
        for (const auto& [uid, user] : otherUsers_) {
            int64_t place = placeOf(uid);
            if (docs::integerOr(user, "rank", -1) == place)
                continue;
            writes.push_back({Write::Kind::Merge, userPath(uid), Map{{"rank", place}}});
            if (store_.exists(summaryPath(uid)))
                writes.push_back({Write::Kind::Merge, summaryPath(uid), Map{{"rank", place}}});
        }
        return writes;
    }

    // Step 6: the one document of the monthly leaderboard.
    std::vector<Write> leaderboard() const {
        List entries;
        for (const RankedEntry& r : leaderboard_) {
            // A player removed since the ranking stays off the board.
            if (store_.exists(userPath(r.uid)))
                entries.push_back(r.entry);
        }
        std::vector<Write> writes{
            {Write::Kind::Set, kLeaderboardCollection + "/" + kLeaderboardId,
             Map{{"date", now_}, {"month", month_}, {"leaderboardArray", std::move(entries)}}}};
        for (const std::string& path : strayLeaderboards_)
            writes.push_back({Write::Kind::Delete, path, {}});
        return writes;
    }

    // Step 7: the game's results beside the game's own fields, the whole document made here so that the
    // commit only stores it; none when the stored game cannot be read.
    std::optional<Write> results() const {
        Status status;
        std::optional<Map> game = store_.get("games2/" + game_.gameID, &status);
        if (!status.ok())
            return std::nullopt;
        List allranks(players_.size());
        // Encoded here on several threads while two values share each entry, so that the entry
        // keeps its text and the store's one-thread encoding of the document only joins them.
        parallelFor(players_.size(), kPlayersPerTask, [&](size_t i) {
            allranks[i] = rankEntry(players_[i]);
            const Value sharing = allranks[i];
            (void)docs::toJson(sharing);
        });
        const Player* bestPlayed = nullptr;
        for (const Player& p : players_) {
            if (!bestPlayed || p.game.words.front().value > bestPlayed->game.words.front().value)
                bestPlayed = &p;
        }
        const ScoredWord* top = game_.board && !game_.board->possibleWords().empty()
                                    ? &game_.board->possibleWords().front()
                                    : nullptr;
        Map fields{{"allranks", std::move(allranks)},
                   {"topWord", top ? top->word : std::string()},
                   {"topWordValue", top ? top->value : int64_t(0)},
                   {"totalPossibleWords", game_.board ? game_.board->totalPossibleWords() : int64_t(0)},
                   {"bestWordPlayed", bestPlayed ? bestPlayed->game.words.front().word : std::string()},
                   {"bestWordPlayedScore", bestPlayed ? bestPlayed->game.words.front().value : int64_t(0)},
                   {"bestWordUsername", bestPlayed ? bestPlayed->username : std::string()}};
        Map whole = std::move(game).value_or(Map{});
        for (auto& [field, value] : fields)
            whole.insert_or_assign(field, std::move(value));
        return Write{Write::Kind::Set, "games2/" + game_.gameID, std::move(whole)};
    }

private:
    // The player's entry in the game's results.
    [[nodiscard]] Value rankEntry(const Player& p) const {
        List answers;
        answers.reserve(p.game.words.size());
        for (const PlayedWord& w : p.game.words)
            answers.push_back(Map{{"time", w.time},
                                  {"value", w.value},
                                  {"word", w.word},
                                  {"wordPercent", w.percent},
                                  {"wordRank", w.rank}});
        int64_t allValue = 0;
        for (const PlayedWord& w : p.game.words)
            allValue += w.value;
        return Map{{"answerArray", std::move(answers)},
                   {"avgwordank2", meanPercent(p.game.words, p.game.words.size())},
                   {"avgwordank", meanPercent(p.game.words, kRatedWords)},
                   {"country", p.country},
                   {"gameDate", date_},
                   {"gameID", game_.gameID},
                   {"gameLetters", letters_},
                   {"highestword", p.game.words.front().word},
                   {"highestwordvalue", p.game.words.front().value},
                   {"premium", p.premium},
                   {"rank", p.place},
                   {"score", p.game.score()},
                   {"totalplayers", int64_t(players_.size())},
                   {"uid", p.uid},
                   {"username", p.username},
                   {"value", allValue}};
    }

    // Builds each player's writes of a step on several threads; the writes keep the players' order.
    // f(i, player, writes) may read what the run shares but changes only its own player.
    template <class F> static std::vector<Write> perPlayer(std::span<Player> share, F&& f) {
        std::vector<std::vector<Write>> each(share.size());
        parallelFor(share.size(), kPlayersPerTask, [&](size_t i) { f(i, share[i], each[i]); });
        size_t count = 0;
        for (const std::vector<Write>& writes : each)
            count += writes.size();
        std::vector<Write> writes;
        writes.reserve(count);
        for (std::vector<Write>& part : each)
            std::move(part.begin(), part.end(), std::back_inserter(writes));
        return writes;
    }

    // The player's words of earlier games that are possible on this board, best first, as places
    // among the board's possible words.
    [[nodiscard]] std::vector<uint32_t> earlierWords(const Player& p) const {
        std::vector<uint32_t> out;
        if (!game_.board)
            return out;
        // Scored from the board's letters first (no lookup), then looked up best first until the
        // list is full: a long history costs a lookup per listed word, not per word played.
        struct Candidate {
            int64_t value;
            const std::string* word;
        };
        std::vector<Candidate> candidates;
        candidates.reserve(p.history().words.size());
        for (const auto& [word, record] : p.history().words) {
            bool usesNoDisabledLetter = false;
            if (record.first < date_) {
                const int64_t value =
                    BoardAnalysis::valueOf(game_.board->letters(), word, &usesNoDisabledLetter);
                if (usesNoDisabledLetter)
                    candidates.push_back({value, &word});
            }
        }
        std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
            return a.value != b.value ? a.value > b.value : *a.word < *b.word;
        });
        for (const Candidate& c : candidates) {
            if (out.size() == kEarlierWordsListed)
                break;
            if (const auto id = possibleId(*c.word))
                out.push_back(*id); // else no longer in the word list
        }
        return out;
    }

    // The word's place among the board's possible words, found by its text; other spellings are
    // judged as the board judges a played word.
    [[nodiscard]] std::optional<uint32_t> possibleId(const std::string& word) const {
        if (auto it = possibleByWord_.find(word); it != possibleByWord_.end())
            return it->second;
        if (std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
            return std::nullopt;
        auto scored = game_.board->judge(word);
        if (!scored)
            return std::nullopt;
        auto it = possibleByWord_.find(scored->word);
        return it == possibleByWord_.end() ? std::nullopt : std::optional<uint32_t>(it->second);
    }

    Map ratingEntry(const Player& p) const {
        return Map{{"avgwordrank", meanPercent(p.game.words, kRatedWords)},
                   {"country", p.country},
                   {"date", date_},
                   {"gameNumber", p.history().totals.ratedGames},
                   {"gameid", game_.gameID},
                   {"premium", p.premium ? "premium" : ""},
                   {"previousrating", p.previousRating()},
                   {"ratingdelta", p.ratingDelta()},
                   {"topNRating", p.rating()},
                   {"uid", p.uid},
                   {"username", p.username}};
    }

    Write ratingHistoryWrite(Player& p, Map entry) const {
        return addToHistory(ratingHistoryCollection(p.uid), p.ratingHistoryDocument,
                            p.after.ratingHistoryDocument, {"leaderboardarray", "gameid", "date", false},
                            std::move(entry));
    }

    struct HistoryList {
        std::string_view listKey; // the list of games in each document
        std::string_view idKey;   // a game's id in an entry
        std::string_view dateKey; // a game's date in an entry
        bool newestFirst;
    };

    // Adds this game's entry to the newest history document of a kind, or to a new one when that
    // is full; only that document is rewritten. *written is the id of the document written. The
    // game's own entry is replaced, so writing a game's results again gives the same documents.
    Write addToHistory(const std::string& collection, const std::string& newest, std::string& written,
                       const HistoryList& kind, Map entry) const {
        List entries;
        std::string id = newest;
        if (!id.empty())
            entries = listWithout(store_.read(collection + "/" + id).get(), kind.listKey, kind.idKey);
        if (id.empty() || entries.size() >= kGamesPerHistoryDocument) {
            id = historyDocumentId(date_);
            entries.clear();
        }
        auto dateOf = [&](const Value& v) {
            return docs::timestampAt(*v.map(), kind.dateKey).value_or(Timestamp{});
        };
        auto at = std::find_if(entries.begin(), entries.end(), [&](const Value& v) {
            return kind.newestFirst ? dateOf(v) < date_ : date_ < dateOf(v);
        });
        entries.insert(at, std::move(entry));
        const Timestamp newestDate = dateOf(kind.newestFirst ? entries.front() : entries.back());
        written = id;
        return {Write::Kind::Set, collection + "/" + id,
                Map{{"date", newestDate}, {std::string(kind.listKey), std::move(entries)}}};
    }

    // The maps of a stored list, without the entry of this game.
    List listWithout(const Map* document, std::string_view listKey, std::string_view idKey) const {
        List kept;
        const List* stored = document ? docs::listAt(*document, listKey) : nullptr;
        if (!stored)
            return kept;
        kept.reserve(stored->size() + 1);
        for (const Value& v : *stored) {
            if (v.map() && docs::textOr(*v.map(), idKey) != game_.gameID)
                kept.push_back(v);
        }
        return kept;
    }

    [[nodiscard]] int64_t placeOf(const std::string& uid) const {
        auto it = places_.find(uid);
        return it == places_.end() ? 0 : it->second;
    }

    Store& store_;
    const FinishedGame& game_;
    const Timestamp date_;
    const std::string month_;
    const Timestamp now_;
    std::vector<Player> players_;
    std::set<std::string> listedBefore_;
    std::vector<std::string> strayLeaderboards_;
    std::map<std::string, Map> otherUsers_;
    std::vector<RankedEntry> leaderboard_;
    std::unordered_map<std::string, int64_t> places_;
    const Value letters_{game_.allletters}; // one copy, shared by every document that shows the board
    Value topWords_ = List{};               // the board's best words, shown in every analysis
    std::unordered_map<std::string_view, uint32_t> possibleByWord_; // into the board's possible words
    std::vector<Value> possibleEntries_; // each possible word's entry in the analyses, made when first listed
    std::optional<BetterWordFinder> finder_;
};

// The player's place on the stored monthly leaderboard, 0 when not listed.
int64_t storedLeaderboardPlace(const Store& store, const std::string& uid) {
    std::map<std::string, Map> byUid;
    for (const Document& d : store.query(Query{kLeaderboardCollection, {}, {}, {}})) {
        if (const List* entries = docs::listAt(d.data, "leaderboardArray")) {
            for (const Value& e : *entries) {
                if (e.map())
                    byUid[docs::textOr(*e.map(), "uid")] = *e.map();
            }
        }
    }
    auto places = placesOf(rankEntries(std::move(byUid)));
    auto it = places.find(uid);
    return it == places.end() ? 0 : it->second;
}

} // namespace

Status ResultsWriter::commitAboutPlayers(std::vector<Write> writes) {
    for (Write& w : writes) {
        if (const std::string_view uid = ownerOf(w.path); !uid.empty())
            w.onlyIfExists = userPath(std::string(uid));
    }
    return store_.commit(std::move(writes));
}

std::optional<WrittenResults> ResultsWriter::writeResults(const FinishedGame& game, TimePoint now) {
    std::lock_guard lock(mutex_);
    ResultsRun run(store_, game, now);
    if (!run.valid())
        return std::nullopt;
    run.readPlayers();
    if (run.hasPlayers()) {
        // Each step commits its players' documents a share at a time, so memory stays bounded by
        // the share; a failed commit stops the run before the results, so the host runs it again.
        const std::span<Player> players = run.players();
        auto inShares = [&](auto step) {
            for (size_t from = 0; from < players.size(); from += kPlayersPerCommit) {
                if (!commitAboutPlayers(
                         step(players.subspan(from, std::min(kPlayersPerCommit, players.size() - from))))
                         .ok())
                    return false;
            }
            return true;
        };
        if (!inShares([&](std::span<Player> share) { return run.analyses(share); }) ||
            !inShares([&](std::span<Player> share) { return run.ratingOutcomes(share); }) ||
            !commitAboutPlayers(run.ratingChanges()).ok() ||
            !inShares([&](std::span<Player> share) { return run.recentGames(share); }))
            return std::nullopt;
        run.rankLeaderboard();
        if (!inShares([&](std::span<Player> share) { return run.statistics(share); }) ||
            !commitAboutPlayers(run.leaderboard()).ok())
            return std::nullopt;
    }
    std::optional<Write> results = run.results();
    if (!results)
        return std::nullopt;
    std::vector<Write> last;
    last.push_back(std::move(*results));
    last.push_back({Write::Kind::Delete, pendingResultsPath(game.gameID), {}});
    const bool stored = store_.commit(std::move(last)).ok();
    const WrittenResults written = run.written();
    run.release();
    return stored ? std::optional(written) : std::nullopt;
}

namespace {

// A recomputation that would write what is stored writes nothing: asked again and again for the
// same player, it neither grows the store nor holds up the writer.
bool unchanged(const std::shared_ptr<const Map>& stored, const Map& computed) {
    return stored && *stored == computed;
}

} // namespace

void ResultsWriter::recomputeStatsSummary(const std::string& uid, TimePoint) {
    std::lock_guard lock(mutex_);
    if (!validId(uid) || !store_.exists(userPath(uid)))
        return;
    const PlayerHistory history = StoredHistory::decode(store_.read(historyPath(uid)).get()).history;
    Map summary = summaryDocument(history, storedLeaderboardPlace(store_, uid));
    if (unchanged(store_.read(summaryPath(uid)), summary))
        return;
    commitAboutPlayers({{Write::Kind::Set, summaryPath(uid), std::move(summary)}});
}

void ResultsWriter::recomputePersonalStats(const std::string& uid, TimePoint) {
    std::lock_guard lock(mutex_);
    if (!validId(uid) || !store_.exists(userPath(uid)))
        return;
    Map stats = personalStatsDocument(StoredHistory::decode(store_.read(historyPath(uid)).get()).history);
    if (unchanged(store_.read(personalStatsPath(uid)), stats))
        return;
    commitAboutPlayers({{Write::Kind::Set, personalStatsPath(uid), std::move(stats)}});
}

ResultsWriter::Rebuilt ResultsWriter::rebuildAllStatistics(TimePoint now) {
    Rebuilt rebuilt;
    for (const Document& user : store_.query(Query{"users", {}, {}, {}})) {
        ++rebuilt.players;
        if (!rebuildStatistics(user.id, now))
            ++rebuilt.mended;
    }
    return rebuilt;
}

bool ResultsWriter::rebuildStatistics(const std::string& uid, TimePoint) {
    std::lock_guard lock(mutex_);
    if (!validId(uid) || !store_.exists(userPath(uid)))
        return false;
    StoredHistory stored = StoredHistory::decode(store_.read(historyPath(uid)).get());
    PlayerHistory rebuilt = rebuildHistory(store_, uid);
    const bool agreed = summaryDocument(rebuilt, 0) == summaryDocument(stored.history, 0) &&
                        personalStatsDocument(rebuilt) == personalStatsDocument(stored.history) &&
                        uniqueWordsDocument(rebuilt) == uniqueWordsDocument(stored.history);
    stored.history = std::move(rebuilt);
    Map summary = summaryDocument(stored.history, storedLeaderboardPlace(store_, uid));
    commitAboutPlayers({{Write::Kind::Set, historyPath(uid), stored.encode()},
                        {Write::Kind::Merge, userPath(uid), summary},
                        {Write::Kind::Set, summaryPath(uid), summary},
                        {Write::Kind::Set, personalStatsPath(uid), personalStatsDocument(stored.history)},
                        {Write::Kind::Set, uniqueWordsPath(uid), uniqueWordsDocument(stored.history)}});
    return agreed;
}

} // namespace backend
