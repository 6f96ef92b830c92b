#pragma once
// The callable functions the app invokes. Each takes the caller from CallContext (never from the
// payload), checks the payload's shape and sizes, and writes only the caller's own documents.

#include "backend/accounts/Accounts.h"
#include "backend/base/Clock.h"
#include "backend/functions/Functions.h"
#include "backend/game/Games.h"
#include "backend/game/Players.h"
#include "backend/game/Submissions.h"
#include "backend/game/WordNet.h"
#include "backend/results/Results.h"
#include "backend/store/Store.h"

#include <string_view>

namespace backend {

// Fixed texts the app sends in place of real data to warm a function up; answered with no effect.
inline constexpr std::string_view kWarmupFunctions = "warmup-functions";
inline constexpr std::string_view kWarmupLatestGames = "warmup-latest-games";
inline constexpr std::string_view kWarmupAutoplay = "warmup!";
inline constexpr std::string_view kSubmitPurpose = "wordsubmissionupdated";

struct HostParts {
    Store& store;
    Accounts& accounts;
    Clock& clock;
    Players& players;
    RunningGame& game;
    WordNet& wordNet;
    ResultsWriter& results;
    SubmissionWriter& submissions;
};

// Registers every callable of the host; `parts` must outlive the registry's use.
void registerCallables(FunctionRegistry& registry, const HostParts& parts);

} // namespace backend
