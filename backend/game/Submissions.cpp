#include "backend/game/Submissions.h"

#include "backend/base/Times.h"

#include <algorithm>
#include <iterator>

namespace backend {

namespace {

// Set on the writer's own threads, where a listener called from a commit must not wait for the writer.
thread_local const SubmissionWriter* writingHere = nullptr;

// Built in key order, each field placed at the end.
CallResult verdict(const std::optional<ScoredWord>& judged, const LiveGame& game, TimePoint now) {
    docs::Map reply;
    reply.emplace_hint(reply.end(), "isaword", judged.has_value());
    reply.emplace_hint(reply.end(), "time3", isoMillis(now));
    reply.emplace_hint(reply.end(), "totalPossibleWords", game.board.totalPossibleWords());
    reply.emplace_hint(reply.end(), "totalvalue", judged ? judged->value : int64_t(0));
    reply.emplace_hint(reply.end(), "yourWordRank", judged ? judged->rank : int64_t(0));
    return CallResult::ok(std::move(reply));
}

} // namespace

struct SubmissionWriter::Judged {
    std::optional<ScoredWord> word;
    std::optional<CallError> refused;
    size_t firstWrite = 0;
    size_t endWrite = 0;
};

// A group on its way from the writer to the store and its callers.
struct SubmissionWriter::Prepared {
    std::vector<Pending> group;
    std::vector<Judged> judged;
    Staging staging;
    std::vector<Write> writes;
    std::vector<std::string> writing; // the players marked written, for Players::endWrites
};

SubmissionWriter::SubmissionWriter(Store& store, Players& players, Clock& clock, size_t maxQueued)
    : store_(store), players_(players), clock_(clock), maxQueued_(maxQueued),
      syncer_("lx-words-sync",
              [this](std::vector<std::unique_ptr<Prepared>>& groups) {
                  writingHere = this;
                  for (auto& group : groups)
                      syncGroups(std::move(group));
              }),
      writer_("lx-words", [this](std::vector<Pending>& group) {
          writingHere = this;
          writeGroup(group);
      }) {}

SubmissionWriter::~SubmissionWriter() {
    stop();
}

void SubmissionWriter::stop() {
    writer_.stop(); // stages the last calls, which the sync thread then answers
    syncer_.stop();
}

void SubmissionWriter::submit(const std::string& uid, std::shared_ptr<const LiveGame> game,
                              std::optional<std::string> word, Reply reply) {
    if (writingHere == this)
        return reply(CallResult::fail(Code::Unavailable, "Words cannot be submitted from inside a listener"));
    if (waiting_.fetch_add(1) >= maxQueued_) {
        --waiting_;
        return reply(CallResult::fail(Code::ResourceExhausted, "Too many words are waiting; try again"));
    }
    // The time is read in queue order, so a player's later word never carries an earlier time.
    const auto posted = writer_.postMade([&] {
        return Pending{uid, std::move(game), clock_.now(), std::move(word), std::move(reply)};
    });
    if (posted == BasicWorker<Pending>::Posted::Stopped) {
        --waiting_;
        return reply(CallResult::fail(Code::Unavailable, "The host is shutting down"));
    }
}

// Games the writer keeps in memory: the running one and the one before it.
constexpr size_t kGamesKept = 2;

SubmissionWriter::PlayerInGame* SubmissionWriter::playerIn(const LiveGame& game, const std::string& uid) {
    auto known = games_.find(game.gameID);
    if (known == games_.end()) {
        Status status;
        std::unordered_map<std::string, PlayerInGame> players;
        for (const Document& marker :
             store_.query(Query{"games2/" + game.gameID + "/roundscores", {}, {}, {}}, &status))
            players[marker.id].joined = true;
        if (!status.ok())
            return nullptr;
        known = games_.emplace(game.gameID, std::move(players)).first;
    }
    PlayerInGame& player = known->second[uid];
    if (!player.wordsRead) {
        Status status;
        std::unordered_set<std::string> words;
        for (const Document& stored :
             store_.query(Query{"users/" + uid + "/games2/" + game.gameID + "/words", {}, {}, {}}, &status))
            words.insert(stored.id);
        if (!status.ok())
            return nullptr;
        player.words = std::move(words);
        player.wordsRead = true;
    }
    return &player;
}

void SubmissionWriter::stage(const Pending& call, const Judged& judged, Staging& staging,
                             std::vector<Write>& writes) {
    const LiveGame& game = *call.game;
    PlayerInGame* player = playerIn(game, call.uid);
    staging.fromStore = staging.fromStore || !player;
    // Without what the store holds in memory, each document is looked for in the store.
    auto fresh = [&](const std::string& path) {
        return staging.paths.insert(path).second && !store_.exists(path);
    };
    // The join marker once per player and game, and lastonline/{uid} with it, so a player's presence
    // costs one write per game.
    auto marker = [&] { return "games2/" + game.gameID + "/roundscores/" + call.uid; };
    if (player ? !player->joined : fresh(marker())) {
        if (player) {
            player->joined = true;
            staging.undo.push_back({player, {}});
        }
        const auto record = store_.read("users/" + call.uid);
        writes.push_back({Write::Kind::Set, marker(), docs::Map{{"optIn", true}}});
        // Lets the player's words be found again when the account is deleted.
        writes.push_back({Write::Kind::Set, "users/" + call.uid + "/games2/" + game.gameID,
                          docs::Map{{"gameID", game.gameID}, {"date", toTimestamp(game.start)}}});
        writes.push_back({Write::Kind::Set, "lastonline/" + call.uid,
                          docs::Map{{"gameID", game.gameID},
                                    {"username", record ? docs::textOr(*record, "username") : std::string()},
                                    {"lastonline", toTimestamp(call.now)}}});
    }
    if (!judged.word || judged.word->value <= 0)
        return;
    const std::string& word = judged.word->word;
    auto path = [&] { return "users/" + call.uid + "/games2/" + game.gameID + "/words/" + word; };
    // A word counts from its first submission.
    if (player ? !player->words.insert(word).second : !fresh(path()))
        return;
    if (player)
        staging.undo.push_back({player, word});
    docs::Map stored;
    stored.emplace_hint(stored.end(), "time", toTimestamp(call.now));
    stored.emplace_hint(stored.end(), "totalPossibleWords", game.board.totalPossibleWords());
    stored.emplace_hint(stored.end(), "totalvalue", judged.word->value);
    stored.emplace_hint(stored.end(), "word", word);
    stored.emplace_hint(stored.end(), "yourWordRank", judged.word->rank);
    writes.push_back({Write::Kind::Set, path(), std::move(stored)});
}

void SubmissionWriter::Staging::undoAll() {
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
        if (it->word.empty())
            it->player->joined = false;
        else
            it->player->words.erase(it->word);
    }
    undo.clear();
    paths.clear();
}

// The steps of one group, in order. The players' lock is held only to check that each caller has a
// record and to stage its writes; the players written are then marked, so that a removal waits for
// the group's commit rather than the commit waiting under the lock.
//
// While a group syncs, the calls that come are staged into the next on the memory it left; if its
// commit fails, what it added to the memory is undone and the next group is staged again.
void SubmissionWriter::writeGroup(std::vector<Pending>& calls) {
    std::vector<Judged> judged = judgeWords(calls);
    std::unique_lock memory(memoryMutex_);
    // Documents looked for in the store are there only once the commit that writes them has ended.
    if (syncing_ && (syncingFromStore_ || (staged_ && staged_->staging.fromStore)))
        idle_.wait(memory, [this] { return !syncing_; });
    if (!staged_)
        staged_ = std::make_unique<Prepared>();
    Prepared& group = *staged_;
    const size_t from = group.group.size();
    std::move(calls.begin(), calls.end(), std::back_inserter(group.group));
    std::move(judged.begin(), judged.end(), std::back_inserter(group.judged));
    stageCalls(group, from);
    if (syncing_)
        return; // the sync thread takes the group once it has answered the one before
    syncing_ = true;
    std::unique_ptr<Prepared> first = takeStaged();
    memory.unlock();
    // Small, and no call waits behind it: committed here, where nothing else is staged meanwhile.
    if (first->group.size() <= kCommittedByTheWriter && writer_.waiting() == 0)
        return syncGroups(std::move(first));
    (void)syncer_.post(std::move(first)); // the sync thread stops only after the writer
}

void SubmissionWriter::stageCalls(Prepared& group, size_t from) {
    readPlayers(group.group, from);
    checkAndStage(group, from);
}

void SubmissionWriter::stageAgain(Prepared& group) {
    group.staging.undoAll();
    group.staging = {};
    players_.endWrites(group.writing);
    group.writing.clear();
    group.writes.clear();
    for (Judged& j : group.judged) {
        j.refused.reset();
        j.firstWrite = j.endWrite = 0;
    }
    stageCalls(group, 0);
}

std::unique_ptr<SubmissionWriter::Prepared> SubmissionWriter::takeStaged() {
    std::unique_ptr<Prepared> group = std::move(staged_);
    if (group)
        waiting_ -= group->group.size();
    syncingFromStore_ = group && group->staging.fromStore;
    return group;
}

void SubmissionWriter::syncGroups(std::unique_ptr<Prepared> group) {
    while (group) {
        const bool failed = !group->writes.empty() && !commitGroup(group->group, group->judged,
                                                                   group->staging, std::move(group->writes));
        players_.endWrites(group->writing);
        answer(group->group, group->judged);
        std::lock_guard memory(memoryMutex_);
        if (failed && staged_)
            stageAgain(*staged_);
        // The games the next group writes to stay, for a retry to find its players.
        std::unordered_set<std::string> staging;
        if (staged_)
            for (const Pending& call : staged_->group)
                staging.insert(call.game->gameID);
        for (auto game = games_.begin(); games_.size() > kGamesKept && game != games_.end();)
            game =
                staging.count(game->first) ? std::next(game) : games_.erase(game); // ids sort as games start
        group = takeStaged();
        if (!group) {
            syncing_ = false;
            idle_.notify_all();
        }
    }
}

std::vector<SubmissionWriter::Judged> SubmissionWriter::judgeWords(const std::vector<Pending>& calls) {
    std::vector<Judged> judged(calls.size());
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].word)
            judged[i].word = calls[i].game->board.judge(*calls[i].word);
    return judged;
}

// Brings what the writer knows of each caller in play into memory, so that staging reads no query.
void SubmissionWriter::readPlayers(const std::vector<Pending>& group, size_t from) {
    for (size_t i = from; i < group.size(); ++i)
        if (group[i].game->inPlay(group[i].now) && players_.hasRecord(group[i].uid))
            (void)playerIn(*group[i].game, group[i].uid);
}

void SubmissionWriter::checkAndStage(Prepared& prepared, size_t from) {
    const std::vector<Pending>& group = prepared.group;
    std::vector<Write>& writes = prepared.writes;
    std::lock_guard guard(players_.lock());
    for (size_t i = from; i < group.size(); ++i) {
        const Pending& call = group[i];
        Judged& j = prepared.judged[i];
        if (!players_.hasRecord(call.uid)) {
            j.refused = CallError{Code::FailedPrecondition, "No player record", {}};
            continue;
        }
        // Words after the end of play are judged but not kept.
        if (!call.game->inPlay(call.now))
            continue;
        j.firstWrite = writes.size();
        stage(call, j, prepared.staging, writes);
        j.endWrite = writes.size();
        if (j.endWrite > j.firstWrite) {
            players_.beginWriteLocked(call.uid);
            prepared.writing.push_back(call.uid);
        }
    }
}

// The store puts the commit on disk before anyone can read it: an answered word survives a power
// cut. After a write that could not be put on disk, a word's fate is unknown, and it is answered
// neither as saved nor as lost.
bool SubmissionWriter::commitGroup(std::vector<Pending>& group, std::vector<Judged>& judged, Staging& staging,
                                   std::vector<Write>&& writes) {
    const Status committed = store_.commit(std::move(writes));
    if (committed.ok())
        return true;
    std::lock_guard memory(memoryMutex_);
    bool halted = committed.halted;
    // One call's failure must not cost the others theirs: each call is tried again alone.
    staging.undoAll();
    for (size_t i = 0; i < group.size(); ++i) {
        Judged& j = judged[i];
        if (j.refused || j.firstWrite == j.endWrite)
            continue;
        if (!halted) {
            std::vector<Write> own;
            stage(group[i], j, staging, own);
            const Status alone = own.empty() ? Status{} : store_.commit(std::move(own));
            if (!alone.ok())
                staging.undoAll();
            staging = {};
            halted = alone.halted;
            if (!halted && !alone.ok())
                j.refused = CallError{Code::Internal, "The submission could not be saved", {}};
            if (!halted)
                continue;
        }
        j.refused = CallError{Code::Unavailable, "The host has stopped: its disk failed", {}};
    }
    return false;
}

void SubmissionWriter::answer(std::vector<Pending>& group, std::vector<Judged>& judged) {
    const AnsweringMany many(group.size() > 1); // a lone reply is sent from here, with no hand-off
    for (size_t i = 0; i < group.size(); ++i) {
        Pending& call = group[i];
        if (judged[i].refused)
            call.reply(CallResult{{}, std::move(judged[i].refused)});
        else if (call.word)
            call.reply(verdict(judged[i].word, *call.game, call.now));
        else
            call.reply(CallResult::ok(docs::Map{}));
    }
}

} // namespace backend
