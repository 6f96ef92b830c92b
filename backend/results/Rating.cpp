/*
 * Computes a game's performance from its best rated words and the rating as a mean over the latest
 * performances.
 */
#include "backend/results/Rating.h"

#include <algorithm>

namespace backend {

std::optional<double> gamePerformance(const std::vector<int64_t>& percentsBestFirst) {
    if (percentsBestFirst.size() < kRatedWords)
        return std::nullopt;
    double sum = 0.0;
    for (size_t i = 0; i < kRatedWords; ++i)
        sum += double(percentsBestFirst[i]);
    // Only the first kRatedWords percents count. For 10, 20 and 30 the mean is 20 and the
    // performance 0.8; the clamp holds percents outside 0-100 to the range.
    return std::clamp(1.0 - sum / double(kRatedWords) / 100.0, 0.0, 1.0);
}

double ratingOf(const std::vector<double>& performancesOldestFirst) {
    size_t n = std::min(performancesOldestFirst.size(), kRatingWindow);
    if (n == 0)
        return 0.0;
    double sum = 0.0;
    // With 12 performances n is 10 and the sum starts at index 2, leaving out the two oldest.
    for (size_t i = performancesOldestFirst.size() - n; i < performancesOldestFirst.size(); ++i)
        sum += performancesOldestFirst[i];
    return sum / double(n);
}

} // namespace backend
