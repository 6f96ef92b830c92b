#pragma once
// The running game's words and joins, committed in groups: calls queue, the writer thread takes
// every call waiting, judges each word and stages its writes, and the sync thread writes the group
// in one commit (so the views and listeners see one change) that the store syncs to disk, and then
// answers each call in the order the calls queued. While a group syncs, the writer judges and
// stages the calls that come into the next group, which the sync thread takes once it has answered
// the one before. A group of one or two calls, staged when no call waits behind it and none syncs,
// the writer commits and answers itself: the calls that come meanwhile wait for it unjudged.

#include "backend/base/Clock.h"
#include "backend/base/Worker.h"
#include "backend/calls/Calls.h"
#include "backend/game/Games.h"
#include "backend/game/Players.h"
#include "backend/store/Store.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace backend {

// Far above the players of one game with a word each in flight; past it a call is refused at once.
inline constexpr size_t kMaxQueuedSubmissions = 16384;
// The largest group the writer commits itself, when no call waits behind it. A synced write takes
// far longer than judging and staging a word: a word that comes while the writer syncs loses little
// by waiting for it unjudged, and a lone word is spared the hand-off to the sync thread, a thread
// wake-up and the processor time it costs.
inline constexpr size_t kCommittedByTheWriter = 2;

class SubmissionWriter {
public:
    SubmissionWriter(Store& store, Players& players, Clock& clock, size_t maxQueued = kMaxQueuedSubmissions);
    ~SubmissionWriter();
    SubmissionWriter(const SubmissionWriter&) = delete;
    SubmissionWriter& operator=(const SubmissionWriter&) = delete;

    // Queues the player's word (already lower case), or with nullopt a join alone, for `game` at the
    // clock's now. The reply is a verdict for a word, an empty map for a join; ResourceExhausted
    // when the queue is full, Unavailable once stopped.
    void submit(const std::string& uid, std::shared_ptr<const LiveGame> game, std::optional<std::string> word,
                Reply reply);
    // Answers every queued call, then refuses new ones; the destructor calls it.
    void stop();

private:
    struct Pending {
        std::string uid;
        std::shared_ptr<const LiveGame> game;
        TimePoint now;
        std::optional<std::string> word;
        Reply reply;
    };
    struct Judged;
    struct Prepared;

    // On the writer thread: judges and stages the calls into the next group, which it hands to the
    // sync thread when none syncs, or commits and answers itself when it is small and no call waits.
    void writeGroup(std::vector<Pending>& calls);
    // On the sync thread, or the writer's for a small group: commits and answers the group, then
    // each next group staged meanwhile.
    void syncGroups(std::unique_ptr<Prepared> group);
    // What the writer knows of one player in one game, read from the store once.
    struct PlayerInGame {
        bool joined = false;                   // the join marker is stored
        bool wordsRead = false;                // `words` holds what the store held, and every word since
        std::unordered_set<std::string> words; // the stored words
    };
    // What one commit adds to the memory, to be undone when it fails; the paths it writes that are not
    // in memory.
    struct Staging {
        struct Added {
            PlayerInGame* player;
            std::string word; // empty: the join
        };
        std::vector<Added> undo;
        std::unordered_set<std::string> paths;
        // Some caller was staged by looking for its documents in the store, not in memory.
        bool fromStore = false;
        void undoAll();
    };
    // The player in the game's memory; nullptr when the store could not be read.
    [[nodiscard]] PlayerInGame* playerIn(const LiveGame& game, const std::string& uid);
    // Adds the writes of one call to `writes`.
    void stage(const Pending& call, const Judged& judged, Staging& staging, std::vector<Write>& writes);
    // The steps of writeGroup, for the calls of `group` from the `from`-th on.
    [[nodiscard]] static std::vector<Judged> judgeWords(const std::vector<Pending>& calls);
    void readPlayers(const std::vector<Pending>& group, size_t from);
    // Under the players' lock: refuses the callers without a record and stages the writes of those in
    // play, marking each player written (Prepared::writing) for Players::endWrites.
    void checkAndStage(Prepared& group, size_t from);
    // Under memoryMutex_: readPlayers and checkAndStage.
    void stageCalls(Prepared& group, size_t from);
    // Under memoryMutex_: stages the group again, on the memory a failed commit left.
    void stageAgain(Prepared& group);
    // Under memoryMutex_: `group` is handed to the store; none when nothing was staged.
    std::unique_ptr<Prepared> takeStaged();
    // Whether the commit succeeded; after a failure, each call's outcome is in `judged`.
    bool commitGroup(std::vector<Pending>& group, std::vector<Judged>& judged, Staging& staging,
                     std::vector<Write>&& writes);
    static void answer(std::vector<Pending>& group, std::vector<Judged>& judged);

    Store& store_;
    Players& players_;
    Clock& clock_;
    const size_t maxQueued_;

    // The players of the newest games by game id, then uid; guarded by memoryMutex_, which the
    // writer holds as it stages and the sync thread as it undoes and tries again a failed commit.
    std::map<std::string, std::unordered_map<std::string, PlayerInGame>> games_;
    std::mutex memoryMutex_;

    // Calls queued or staged and not yet handed to the store: what `maxQueued` bounds.
    std::atomic<size_t> waiting_{0};
    // Guarded by memoryMutex_: the next group, staged while one syncs; whether one syncs, and whether
    // it was staged by looking in the store.
    std::unique_ptr<Prepared> staged_;
    bool syncing_ = false;
    bool syncingFromStore_ = false;
    std::condition_variable idle_; // none syncs any more

    // The groups staged, committed and answered in turn; declared before the writer, which hands
    // groups to it until it stops.
    BasicWorker<std::unique_ptr<Prepared>> syncer_;
    // The calls waiting, taken by the writer as one group.
    BasicWorker<Pending> writer_;
};

} // namespace backend
