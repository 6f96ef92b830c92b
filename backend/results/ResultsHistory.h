#pragma once
// A player's history as the results writer keeps it: the totals (games, rated games, the last
// performances, the best word of all time) and every word played with how often and when. It lives
// in a document of its own, so each game's results build on the last ones and a restart loses
// nothing; the same history can be rebuilt from the player's stored games.

#include "backend/results/Rating.h"
#include "backend/store/Store.h"
#include "docmodel/Value.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace backend {

// One stored word of a player's game.
struct PlayedWord {
    std::string word;
    int64_t value = 0;
    int64_t rank = 0;
    int64_t total = 1;
    int64_t percent = 0;
    docs::Timestamp time;
};

// One player's game, its words best first.
struct PlayedGame {
    std::string gameID;
    docs::Timestamp date;
    docs::Value allletters; // a map, shared by every player of the game
    std::vector<PlayedWord> words;

    [[nodiscard]] int64_t score() const; // the sum of the three best words, as the app counts it
    [[nodiscard]] std::optional<double> performance() const;
};

// The documents of users/{uid}/games2/{gameID}/words as played words, best first (a word once).
[[nodiscard]] std::vector<PlayedWord> readPlayedWords(const std::vector<Document>& stored,
                                                      docs::Timestamp fallbackTime);

struct BestWord {
    std::string word;
    int64_t points = 0;
    docs::Value allletters; // the board it was played on: a map, shared with the game's
};

struct PlayerTotals {
    int64_t gamesPlayed = 0;
    int64_t ratedGames = 0;
    std::vector<double> recentPerformances; // oldest first, at most kRatingWindow
    std::optional<BestWord> bestWord;

    [[nodiscard]] double rating() const { return ratingOf(recentPerformances); }
};

struct WordRecord {
    int64_t count = 0; // games in which it was played
    docs::Timestamp first;
    docs::Timestamp last;
};

// Every word a player has played, in word order: one sorted array, so reading, walking and
// writing a long history touches memory in order. A game adds a handful of words.
class WordTable {
public:
    using Entry = std::pair<std::string, WordRecord>;
    using const_iterator = std::vector<Entry>::const_iterator;

    [[nodiscard]] const_iterator begin() const { return entries_.begin(); }
    [[nodiscard]] const_iterator end() const { return entries_.end(); }
    [[nodiscard]] size_t size() const { return entries_.size(); }
    [[nodiscard]] bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }
    void reserve(size_t n) { entries_.reserve(n); }

    [[nodiscard]] const_iterator find(std::string_view word) const;
    // The word's record, added (count 0) when missing.
    WordRecord& operator[](std::string_view word);
    // Adds a word; cheapest when words come in order, as a stored table gives them.
    void add(std::string word, WordRecord record);

private:
    [[nodiscard]] const_iterator lowerBound(std::string_view word) const;
    std::vector<Entry> entries_;
};

struct PlayerHistory {
    PlayerTotals totals;
    WordTable words;

    // Whether the word was played in a game that started before `date`.
    [[nodiscard]] bool playedBefore(std::string_view word, docs::Timestamp date) const;
    // Adds a game; a word already counted for a game of the same date is not counted twice.
    void add(const PlayedGame& game);
};

// Every word the player has played, in word order, as the documents list them.
[[nodiscard]] docs::Value wordList(const PlayerHistory& history);

// The history document: the history after the last game added and the totals before that game, so
// that writing that game's results again starts from where the first attempt started.
struct StoredHistory {
    std::string lastGameID;
    std::optional<docs::Timestamp> lastGameDate;
    PlayerTotals totalsBefore;
    PlayerHistory history;
    // The ids of the newest recent-games and rating-history documents, which the next game joins
    // unless they are full; empty before the first.
    std::string recentGamesDocument;
    std::string ratingHistoryDocument;

    [[nodiscard]] static StoredHistory decode(const docs::Map* document);
    [[nodiscard]] docs::Map encode() const { return encode(wordList(history)); }
    // The same with the history's words as wordList gives them, shared with another document.
    [[nodiscard]] docs::Map encode(docs::Value words) const;
    // The history as it stood before `game`, taken out of this one. *advances is false when a later
    // game was already added: `game` then cannot be added without counting it out of order.
    [[nodiscard]] PlayerHistory takeBefore(const PlayedGame& game, bool* advances) &&;
    [[nodiscard]] static StoredHistory afterAdding(const PlayerHistory& before, const PlayedGame& game);
    // The same, taking the words over: `before` keeps only its totals.
    [[nodiscard]] static StoredHistory afterAdding(PlayerHistory&& before, const PlayedGame& game);
};

[[nodiscard]] std::string historyPath(const std::string& uid);
[[nodiscard]] std::string storedWordsCollection(const std::string& uid, const std::string& gameID);
[[nodiscard]] std::string recentGamesCollection(const std::string& uid);
[[nodiscard]] std::string ratingHistoryCollection(const std::string& uid);

// Recent games and rating entries are kept in documents of at most this many games, so a game
// rewrites one of them and the two newest hold the last 100 to 200 games.
inline constexpr size_t kGamesPerHistoryDocument = 100;
// The id of a history document whose first game started at `date`: ids sort by date, after the
// month ids ("2024-03") of stores written before.
[[nodiscard]] std::string historyDocumentId(docs::Timestamp date);

// Every game listed in the player's recent-games documents, oldest first, with its stored words.
[[nodiscard]] std::vector<PlayedGame> storedGames(const Store& store, const std::string& uid);
[[nodiscard]] PlayerHistory rebuildHistory(const Store& store, const std::string& uid);

} // namespace backend
