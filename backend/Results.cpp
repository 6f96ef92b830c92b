/*
 * Each `ResultsWriter` method here is empty and returns without reading or writing anything.
 */
#include "backend/Results.h"

namespace backend {

void ResultsWriter::writeResults(const FinishedGame&, TimePoint) {}
void ResultsWriter::recomputeStatsSummary(const std::string&, TimePoint) {}
void ResultsWriter::recomputePersonalStats(const std::string&, TimePoint) {}

} // namespace backend
