#pragma once
// The rating rules: a game's performance from the player's three best words, the rating as the
// mean over the last rated games, when a player stops being new, and shared places in a ranking.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace backend {

inline constexpr size_t kRatedWords = 3;        // a game counts for the rating from this many words on
inline constexpr size_t kRatingWindow = 10;     // the rating is the mean over this many last rated games
inline constexpr int64_t kRatedGamesToRank = 5; // with fewer rated games a player is new

// 1 - (mean percent of the three best words) / 100, kept within [0, 1]; nullopt with fewer than three.
[[nodiscard]] std::optional<double> gamePerformance(const std::vector<int64_t>& percentsBestFirst);
// The mean of the last kRatingWindow values (oldest first); 0.0 when there are none.
[[nodiscard]] double ratingOf(const std::vector<double>& performancesOldestFirst);
[[nodiscard]] inline bool isNewPlayer(int64_t ratedGames) {
    return ratedGames < kRatedGamesToRank;
}

// For scores sorted best first: each one's 1-based place, equal scores sharing a place (1, 1, 3).
template <class Score>
[[nodiscard]] std::vector<int64_t> sharedPlaces(const std::vector<Score>& sortedBestFirst) {
    std::vector<int64_t> places(sortedBestFirst.size());
    for (size_t i = 0; i < sortedBestFirst.size(); ++i)
        places[i] = (i > 0 && sortedBestFirst[i] == sortedBestFirst[i - 1]) ? places[i - 1] : int64_t(i + 1);
    return places;
}

} // namespace backend
