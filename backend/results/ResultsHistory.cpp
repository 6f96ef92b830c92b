/*
 * Turns a player's stored games into a running history and keeps that history in a single
 * document. readPlayedWords orders a game's word documents best first, and PlayedGame scores and
 * rates only the leading kRatedWords of them. PlayerHistory::add folds one game into the totals
 * and into a WordTable, which is a vector kept sorted by word. StoredHistory::decode reads the
 * history document; takeBefore then returns the state as it was before a game, afterAdding folds
 * the game in, and encode writes the result back. storedGames and rebuildHistory recount the same
 * history from the recent-games documents and their word collections.
 */
#include "backend/results/ResultsHistory.h"

#include "backend/base/Times.h"
#include "backend/game/Board.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <unordered_set>

namespace backend {
namespace {

using docs::List;
using docs::Map;
using docs::Timestamp;
using docs::Value;

// The "bestword" key is written only when a best word exists, and decodeTotals reads its absence
// as no best word.
Map encodeTotals(const PlayerTotals& totals) {
    List performances;
    for (double p : totals.recentPerformances)
        performances.emplace_back(p);
    Map out{{"gamesplayed", totals.gamesPlayed},
            {"ratedgames", totals.ratedGames},
            {"performances", std::move(performances)}};
    if (totals.bestWord)
        out["bestword"] = Map{{"word", totals.bestWord->word},
                              {"points", totals.bestWord->points},
                              {"allletters", totals.bestWord->allletters}};
    return out;
}

// A null map yields zero totals. Non-real performance entries are skipped, and only the newest
// kRatingWindow entries are kept: with kRatingWindow + 2 stored, the two oldest are dropped.
PlayerTotals decodeTotals(const Map* stored) {
    PlayerTotals totals;
    if (!stored)
        return totals;
    totals.gamesPlayed = docs::integerOr(*stored, "gamesplayed");
    totals.ratedGames = docs::integerOr(*stored, "ratedgames");
    if (const List* performances = docs::listAt(*stored, "performances")) {
        for (const Value& p : *performances) {
            if (const double* d = p.real())
                totals.recentPerformances.push_back(*d);
        }
    }
    if (totals.recentPerformances.size() > kRatingWindow)
        totals.recentPerformances.erase(totals.recentPerformances.begin(),
                                        totals.recentPerformances.end() - ptrdiff_t(kRatingWindow));
    if (const Map* best = docs::mapAt(*stored, "bestword")) {
        // The letters are kept only if they are a map; anything else becomes an empty map, as
        // PlayedGame and BestWord expect.
        const Value* letters = docs::find(*best, "allletters");
        totals.bestWord = BestWord{docs::textOr(*best, "word"), docs::integerOr(*best, "points"),
                                   letters && letters->map() ? *letters : Value(Map{})};
    }
    return totals;
}

} // namespace

// Because words are sorted best first by readPlayedWords, the first kRatedWords entries are the
// best ones.
int64_t PlayedGame::score() const {
    int64_t sum = 0;
    for (size_t i = 0; i < words.size() && i < kRatedWords; ++i)
        sum += words[i].value;
    return sum;
}

// Whether these percents give a performance at all is decided by gamePerformance; an empty
// optional makes PlayerHistory::add leave the game unrated.
std::optional<double> PlayedGame::performance() const {
    std::vector<int64_t> percents;
    for (size_t i = 0; i < words.size() && i < kRatedWords; ++i)
        percents.push_back(words[i].percent);
    return gamePerformance(percents);
}

// A document without a "word" field uses its id as the word. An empty word is skipped, a missing
// total counts as 1 and a missing time falls back to fallbackTime.
std::vector<PlayedWord> readPlayedWords(const std::vector<Document>& stored, Timestamp fallbackTime) {
    std::vector<PlayedWord> words;
    words.reserve(stored.size());
    for (const Document& d : stored) {
        PlayedWord w;
        w.word = docs::textOr(d.data, "word", d.id);
        if (w.word.empty())
            continue;
        w.value = docs::integerOr(d.data, "totalvalue");
        w.rank = docs::integerOr(d.data, "yourWordRank");
        w.total = docs::integerOr(d.data, "totalPossibleWords", 1);
        w.percent = wordPercent(w.rank, w.total);
        w.time = docs::timestampAt(d.data, "time").value_or(fallbackTime);
        words.push_back(std::move(w));
    }
    // Words are ordered by higher value first, then earlier time, then by word, so the order is
    // fully determined. For example, "cat" worth 5 at time 2 and "cat" worth 5 at time 1 sort with
    // time 1 first.
    std::sort(words.begin(), words.end(), [](const PlayedWord& a, const PlayedWord& b) {
        if (a.value != b.value)
            return a.value > b.value;
        if (a.time != b.time)
            return a.time < b.time;
        return a.word < b.word;
    });
    // Because of the sort above, keeping each word's first occurrence keeps its best-valued and
    // earliest copy.
    std::unordered_set<std::string> seen;
    std::vector<PlayedWord> unique;
    unique.reserve(words.size());
    for (PlayedWord& w : words) {
        if (seen.insert(w.word).second)
            unique.push_back(std::move(w));
    }
    return unique;
}

// The binary search relies on entries_ staying sorted by word, which operator[] and add both
// maintain.
WordTable::const_iterator WordTable::lowerBound(std::string_view word) const {
    return std::lower_bound(entries_.begin(), entries_.end(), word,
                            [](const Entry& e, std::string_view w) { return e.first < w; });
}

WordTable::const_iterator WordTable::find(std::string_view word) const {
    auto it = lowerBound(word);
    return it != entries_.end() && it->first == word ? it : entries_.end();
}

WordRecord& WordTable::operator[](std::string_view word) {
    // The iterator is rebuilt from its offset because lowerBound returns a const_iterator.
    auto it = entries_.begin() + (lowerBound(word) - entries_.cbegin());
    if (it == entries_.end() || it->first != word)
        it = entries_.insert(it, Entry{std::string(word), WordRecord{}});
    return it->second;
}

// When a word sorts after the current last entry, it is appended, which is the case for a stored
// table read in order. Otherwise operator[] inserts it at its sorted place or overwrites the
// existing record of a duplicate word.
void WordTable::add(std::string word, WordRecord record) {
    if (entries_.empty() || entries_.back().first < word) {
        entries_.emplace_back(std::move(word), record);
        return;
    }
    (*this)[word] = record;
}

// The comparison is strict, so a word first played in a game of exactly `date` does not count as
// played before.
bool PlayerHistory::playedBefore(std::string_view word, Timestamp date) const {
    auto it = words.find(word);
    return it != words.end() && it->second.count > 0 && it->second.first < date;
}

// gamesPlayed always rises, while ratedGames and the performance window rise only for a game that
// has a performance. The oldest performance is dropped once the window overflows.
void PlayerHistory::add(const PlayedGame& game) {
    ++totals.gamesPlayed;
    if (auto performance = game.performance()) {
        ++totals.ratedGames;
        totals.recentPerformances.push_back(*performance);
        if (totals.recentPerformances.size() > kRatingWindow)
            totals.recentPerformances.erase(totals.recentPerformances.begin());
    }
    // The best word is replaced only on strictly more points, so a tie keeps the older word and
    // its board.
    if (!game.words.empty() && (!totals.bestWord || game.words.front().value > totals.bestWord->points))
        totals.bestWord = BestWord{game.words.front().word, game.words.front().value, game.allletters};
    for (const PlayedWord& w : game.words) {
        WordRecord& record = words[w.word];
        // A word whose last game has this same date was already counted for it. Skipping it lets a
        // game that is added again, as after takeBefore's rerun case, leave the counts unchanged.
        if (record.count > 0 && record.last == game.date)
            continue;
        // first and last are each checked on their own, so games added out of date order still
        // give the earliest and the latest dates.
        if (record.count == 0 || game.date < record.first)
            record.first = game.date;
        if (record.count == 0 || record.last < game.date)
            record.last = game.date;
        ++record.count;
    }
}

// A null document gives an empty history with no last game, so the next game always advances.
StoredHistory StoredHistory::decode(const Map* document) {
    StoredHistory stored;
    if (!document)
        return stored;
    stored.lastGameID = docs::textOr(*document, "gameID");
    stored.lastGameDate = docs::timestampAt(*document, "gameDate");
    stored.totalsBefore = decodeTotals(docs::mapAt(*document, "before"));
    stored.history.totals = decodeTotals(docs::mapAt(*document, "totals"));
    stored.recentGamesDocument = docs::textOr(*document, "recentgames");
    stored.ratingHistoryDocument = docs::textOr(*document, "ratinghistory");
    const List* words = docs::listAt(*document, "words");
    if (!words)
        return stored;
    stored.history.words.reserve(words->size());
    const Value* packed = docs::find(*document, "records");
    if (const std::string* records = packed ? packed->text() : nullptr) {
        // "count:first:last" per word, comma-separated, in the order of the words (see encode).
        std::string_view rest = *records;
        for (const Value& w : *words) {
            // A record ends at the next comma or at the end of the text; clamping remove_prefix
            // keeps the last record from running past the end.
            const size_t end = std::min(rest.find(','), rest.size());
            const std::string_view record = rest.substr(0, end);
            rest.remove_prefix(std::min(end + 1, rest.size()));
            WordRecord r;
            const char* p = record.data();
            const char* const stop = record.data() + record.size();
            // Each number must be followed by ':' unless it is the last, which must end the
            // record. For example, "3:100:200" gives count 3, first 100 and last 200.
            auto number = [&](int64_t& out, bool last) {
                auto [next, ec] = std::from_chars(p, stop, out);
                const bool ok = ec == std::errc() && (last ? next == stop : next != stop && *next == ':');
                p = ok && !last ? next + 1 : next;
                return ok;
            };
            // A malformed record drops only its own word. `rest` has already moved past it, so
            // later words stay paired with their own records.
            if (w.text() && number(r.count, false) && number(r.first.micros, false) &&
                number(r.last.micros, true) && r.count > 0)
                stored.history.words.add(*w.text(), r);
        }
        return stored;
    }
    // Written before the records were packed: parallel lists.
    const List* counts = docs::listAt(*document, "counts");
    const List* firsts = docs::listAt(*document, "first");
    const List* lasts = docs::listAt(*document, "last");
    if (counts && firsts && lasts) {
        const size_t n = std::min({words->size(), counts->size(), firsts->size(), lasts->size()});
        for (size_t i = 0; i < n; ++i) {
            const std::string* word = (*words)[i].text();
            const int64_t* count = (*counts)[i].integer();
            const Timestamp* first = (*firsts)[i].timestamp();
            const Timestamp* last = (*lasts)[i].timestamp();
            if (word && count && first && last && *count > 0)
                stored.history.words.add(*word, WordRecord{*count, *first, *last});
        }
    }
    return stored;
}

Value wordList(const PlayerHistory& history) {
    List words;
    words.reserve(history.words.size());
    for (const auto& entry : history.words)
        words.emplace_back(entry.first);
    return words;
}

// Records are written in table order. The `words` passed in have to list the same table in that
// order, as wordList gives it, for decode to pair them again.
Map StoredHistory::encode(Value words) const {
    // One text for every word's record rather than three values each: a long history is read and
    // written once per game, and a text costs far less to build, encode and decode.
    std::string records;
    records.reserve(history.words.size() * 40);
    // Twenty-four characters hold any int64 in decimal, sign included.
    char buffer[24];
    auto append = [&](int64_t n, char after) {
        records.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, n).ptr);
        if (after)
            records += after;
    };
    for (const auto& [word, record] : history.words) {
        if (!records.empty())
            records += ',';
        append(record.count, ':');
        append(record.first.micros, ':');
        append(record.last.micros, 0);
    }
    Map out{{"gameID", lastGameID},
            {"before", encodeTotals(totalsBefore)},
            {"totals", encodeTotals(history.totals)},
            {"words", std::move(words)},
            {"records", std::move(records)}};
    // An absent date or an empty document id is left out of the map, and decode reads it back as
    // nullopt or empty.
    if (lastGameDate)
        out["gameDate"] = *lastGameDate;
    if (!recentGamesDocument.empty())
        out["recentgames"] = recentGamesDocument;
    if (!ratingHistoryDocument.empty())
        out["ratinghistory"] = ratingHistoryDocument;
    return out;
}

// When this very game was the last one added, the totals from before it are returned together with
// words that already include it. PlayerHistory::add then skips those words by their date, so
// adding the game again does not count them twice.
PlayerHistory StoredHistory::takeBefore(const PlayedGame& game, bool* advances) && {
    *advances = true;
    if (lastGameDate && *lastGameDate == game.date && lastGameID == game.gameID)
        return PlayerHistory{std::move(totalsBefore), std::move(history.words)};
    // For a different game that is not newer than the last one, the history is still returned, but
    // *advances tells the caller that adding it would count it out of order.
    if (lastGameDate && !(*lastGameDate < game.date))
        *advances = false;
    return std::move(history);
}

StoredHistory StoredHistory::afterAdding(const PlayerHistory& before, const PlayedGame& game) {
    return afterAdding(PlayerHistory(before), game);
}

// totalsBefore holds the totals before the game, so a later takeBefore of the same game can start
// over from them. Clearing before.words leaves the moved-from table empty rather than unspecified.
StoredHistory StoredHistory::afterAdding(PlayerHistory&& before, const PlayedGame& game) {
    StoredHistory after;
    after.lastGameID = game.gameID;
    after.lastGameDate = game.date;
    after.totalsBefore = before.totals;
    after.history.totals = before.totals;
    after.history.words = std::move(before.words);
    before.words.clear();
    after.history.add(game);
    return after;
}

std::string historyPath(const std::string& uid) {
    return "users/" + uid + "/resultshistory/state";
}

std::string storedWordsCollection(const std::string& uid, const std::string& gameID) {
    return "users/" + uid + "/games2/" + gameID + "/words";
}

std::string recentGamesCollection(const std::string& uid) {
    return "users/" + uid + "/games";
}

std::string ratingHistoryCollection(const std::string& uid) {
    return "newleaderboardusers/" + uid + "/leaderboardarray";
}

// Millisecond ISO text keeps the ids in date order when they are compared as strings.
std::string historyDocumentId(Timestamp date) {
    return isoMillis(fromTimestamp(date));
}

// A game listed in several documents is taken once, from the first listing queried. Entries
// without an id or a date are skipped, and games are ordered by date and then by id.
std::vector<PlayedGame> storedGames(const Store& store, const std::string& uid) {
    std::vector<PlayedGame> games;
    std::set<std::string, std::less<>> seen;
    for (const Document& month : store.query(Query{recentGamesCollection(uid), {}, {}, {}})) {
        const List* listed = docs::listAt(month.data, "games");
        if (!listed)
            continue;
        for (const Value& entry : *listed) {
            const Map* game = entry.map();
            if (!game)
                continue;
            std::string gameID = docs::textOr(*game, "gameID");
            auto date = docs::timestampAt(*game, "gameDate");
            if (gameID.empty() || !date || !seen.insert(gameID).second)
                continue;
            const Value* letters = docs::find(*game, "gameLetters");
            games.push_back(
                PlayedGame{gameID, *date, letters && letters->map() ? *letters : Value(Map{}), {}});
        }
    }
    std::sort(games.begin(), games.end(), [](const PlayedGame& a, const PlayedGame& b) {
        return a.date != b.date ? a.date < b.date : a.gameID < b.gameID;
    });
    std::vector<PlayedGame> played;
    for (PlayedGame& game : games) {
        // Word documents without their own time take the game's date, and a game with no stored
        // words is dropped.
        game.words = readPlayedWords(store.query(Query{storedWordsCollection(uid, game.gameID), {}, {}, {}}),
                                     game.date);
        if (!game.words.empty())
            played.push_back(std::move(game));
    }
    return played;
}

// storedGames returns the games oldest first, so the performance window and each word's first and
// last dates build up in order.
PlayerHistory rebuildHistory(const Store& store, const std::string& uid) {
    PlayerHistory history;
    for (const PlayedGame& game : storedGames(store, uid))
        history.add(game);
    return history;
}

} // namespace backend
