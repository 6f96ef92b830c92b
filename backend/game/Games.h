#pragma once
// Games: the cycle's timing, random playable boards, the stored letter map and game ids, and the
// running game that the judge reads while the schedule replaces it.

#include "backend/base/Clock.h"
#include "backend/game/Board.h"
#include "docmodel/Value.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>

namespace backend {

class WordList;

inline constexpr std::chrono::seconds kGameCycle{120}; // a new game this long after the last one's start
inline constexpr std::chrono::seconds kPlayTime{85};   // words count this long after the start
inline constexpr std::chrono::seconds kResultsDelay{
    87}; // after every app has ended the game by its own countdown
inline constexpr int64_t kMinPossibleWords = 300;

struct LiveGame {
    std::string gameID;
    TimePoint start;
    docs::Map allletters; // as stored in games2/{gameID}
    BoardAnalysis board;
    [[nodiscard]] bool inPlay(TimePoint now) const { return now >= start && now < start + kPlayTime; }
};

// 4-6 disabled letters (at most one vowel), 1-2 doubling, 0-1 tripling, 6-9 scoring 1-3, the rest 0.
[[nodiscard]] Letters randomLetters(std::mt19937_64& rng);
// True when the letters keep the bounds of randomLetters.
[[nodiscard]] bool lettersInBounds(const Letters& letters);
// Draws boards until one has at least minWords possible words; after maxDraws, the best one drawn.
[[nodiscard]] BoardAnalysis playableBoard(const std::shared_ptr<const WordList>& words, std::mt19937_64& rng,
                                          int64_t minWords = kMinPossibleWords, int maxDraws = 200);

// "A".."Z" to an integer 0-3 or "doubled", "trippled", "disabled".
[[nodiscard]] docs::Map lettersDocument(const Letters& letters);
// nullopt unless every letter A-Z is present with a value lettersDocument can write.
[[nodiscard]] std::optional<Letters> lettersFromDocument(const docs::Map& map);

// A game's results are owed while this record exists: written with the game, removed with its results.
inline constexpr const char* kPendingResultsCollection = "pendingresults";
[[nodiscard]] inline std::string pendingResultsPath(const std::string& gameID) {
    return std::string(kPendingResultsCollection) + "/" + gameID;
}

// UTC digits to the millisecond ("20250312094500123"): ids sort as their games started.
[[nodiscard]] std::string gameIdFor(TimePoint start);

// The running game, replaced by the schedule and read by the callables from any thread.
class RunningGame {
public:
    [[nodiscard]] std::shared_ptr<const LiveGame> get() const {
        std::lock_guard guard(mutex_);
        return game_;
    }
    void set(std::shared_ptr<const LiveGame> game) {
        std::lock_guard guard(mutex_);
        game_ = std::move(game);
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const LiveGame> game_;
};

} // namespace backend
