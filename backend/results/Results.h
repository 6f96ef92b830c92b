#pragma once
// Writes everything a finished game produces: each player's analysis, rating outcome, the game's
// rating changes, recent games, statistics, the monthly leaderboard, and last the game's results
// (the change that moves the app from "Calculating game stats" to the post-game screen).

#include "backend/base/Clock.h"
#include "backend/game/Board.h"
#include "backend/store/Store.h"

#include <mutex>
#include <optional>
#include <string>

namespace backend {

struct FinishedGame {
    std::string gameID;
    TimePoint start;      // the game document's "date"
    docs::Map allletters; // as stored in games2/{gameID}
    const BoardAnalysis* board = nullptr;
};

// What writeResults stored, as the game's results document counts it.
struct WrittenResults {
    size_t players = 0;
    size_t words = 0; // every player's played words
    friend bool operator==(const WrittenResults&, const WrittenResults&) = default;
};

class ResultsWriter {
public:
    explicit ResultsWriter(Store& store) : store_(store) {}
    // Called by the host 87 s after the game's start, and again after a restart while the game has no
    // "allranks": a second call writes the same documents. `now` dates the leaderboard; everything
    // about the game carries the game's own date. Nothing when the results were not stored.
    std::optional<WrittenResults> writeResults(const FinishedGame& game, TimePoint now);
    // The callables "statsSummaryManual" and "personalStats": rewrite one player's documents from
    // the running totals that each game's results keep. Nothing is written for an id that is not an
    // existing player's.
    void recomputeStatsSummary(const std::string& uid, TimePoint now);
    void recomputePersonalStats(const std::string& uid, TimePoint now);
    // Maintenance: recounts the player's totals and words from every stored game and rewrites the
    // statistics documents from them. Returns whether the running totals agreed with the recount;
    // false also for an id that is not an existing player's, for which nothing is written.
    bool rebuildStatistics(const std::string& uid, TimePoint now);
    // The same for every player in the store.
    struct Rebuilt {
        size_t players = 0;
        size_t mended = 0; // players whose running totals disagreed with the recount
    };
    Rebuilt rebuildAllStatistics(TimePoint now);

private:
    // Commits `writes`, each write about a player applied only if the player still exists then: an
    // account deleted while results are written is not brought back. Takes no lock a verdict needs.
    Status commitAboutPlayers(std::vector<Write> writes);

    Store& store_;
    std::mutex mutex_; // one writer at a time: the schedule and the callables share the documents
};

} // namespace backend
