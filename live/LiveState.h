#pragma once
// Module-level state of the live game (one listener registration per kind, the two game timers)
// and the small helpers its operations share.

#include "docmodel/Value.h"
#include "platform/DocumentStore.h"
#include "platform/Scheduler.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

class ratingDelta;

namespace live {

struct ModuleState {
    platform::ListenerRegistration latestGameListener;
    platform::ListenerRegistration optInListener;
    platform::ListenerRegistration playersOnlineListener;
    platform::ListenerRegistration wordsListener;
    platform::ListenerRegistration timeWatchedAdListener;
    platform::ListenerRegistration userDataListener;
    platform::ListenerRegistration ratingChangesListener;
    platform::ListenerRegistration ratingOutcomeListener;
    platform::ListenerRegistration gameResultsListener;
    platform::ListenerRegistration analysisListener;
    platform::TimerHandle gameTickTimer;
    platform::TimerHandle betweenGamesTickTimer;
    // Counts the time requests sent for snapshots of the newest game; an answer to an older one is stale.
    quint64 latestGameSnapshots = 0;
};

[[nodiscard]] ModuleState& moduleState();

[[nodiscard]] platform::DocumentStore& store();
[[nodiscard]] platform::Scheduler& scheduler();

// A path segment that cannot change the shape of the path it is put into.
[[nodiscard]] bool isUsableSegment(const QString& segment);

// The time in a call answer's "time3"; nullopt when it is missing or does not parse.
[[nodiscard]] std::optional<QDateTime> answerTime(const docs::Map& answer);

// The list of maps under `key`, or nullopt when it is missing, not a list, or holds a non-map.
[[nodiscard]] std::optional<std::vector<const docs::Map*>> mapList(const docs::Map& m, std::string_view key);

// The rating-change entry that stands for a list still loading.
[[nodiscard]] ratingDelta loadingDelta();

} // namespace live
