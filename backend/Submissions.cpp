#include "backend/Submissions.h"

#include "backend/Times.h"

#include <algorithm>

namespace backend {

namespace {

// Set on the writer's own thread, where a listener called from a commit must not wait for the writer.
thread_local const SubmissionWriter* writingHere = nullptr;

CallResult verdict(const std::optional<ScoredWord>& judged, const LiveGame& game, TimePoint now) {
    return CallResult::ok(docs::Map{{"totalvalue", judged ? judged->value : int64_t(0)},
                                    {"isaword", judged.has_value()},
                                    {"yourWordRank", judged ? judged->rank : int64_t(0)},
                                    {"totalPossibleWords", game.board.totalPossibleWords()},
                                    {"time3", isoMillis(now)}});
}

} // namespace

struct SubmissionWriter::Judged {
    std::optional<ScoredWord> word;
    std::optional<CallError> refused;
    bool joins = false; // writes the join marker
    size_t firstWrite = 0;
    size_t endWrite = 0;
};

SubmissionWriter::SubmissionWriter(Store& store, Players& players, Clock& clock, size_t maxQueued)
    : store_(store), players_(players), clock_(clock), maxQueued_(maxQueued) {
    thread_ = std::thread([this] { run(); });
}

SubmissionWriter::~SubmissionWriter() {
    stop();
}

void SubmissionWriter::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void SubmissionWriter::submit(const std::string& uid, std::shared_ptr<const LiveGame> game,
                              std::optional<std::string> word, Reply reply) {
    if (writingHere == this)
        return reply(CallResult::fail(Code::Unavailable, "Words cannot be submitted from inside a listener"));
    {
        std::unique_lock lock(mutex_);
        if (stopping_) {
            lock.unlock();
            return reply(CallResult::fail(Code::Unavailable, "The host is shutting down"));
        }
        if (queue_.size() >= maxQueued_) {
            lock.unlock();
            return reply(CallResult::fail(Code::ResourceExhausted, "Too many words are waiting; try again"));
        }
        // The time is read in queue order, so a player's later word never carries an earlier time.
        queue_.push_back({uid, std::move(game), clock_.now(), std::move(word), std::move(reply)});
        if (queue_.size() > 1)
            return; // the writer is already woken
    }
    wake_.notify_one();
}

void SubmissionWriter::run() {
    writingHere = this;
    std::vector<Pending> group;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty())
                return; // stopping, with every queued call answered
            group.swap(queue_);
        }
        writeGroup(group);
        group.clear();
    }
}

// Games whose join markers the writer keeps in memory: the running one and the one before it.
constexpr size_t kJoinedGamesKept = 2;

bool SubmissionWriter::joined(const LiveGame& game, const std::string& uid) {
    auto known = joined_.find(game.gameID);
    if (known == joined_.end()) {
        Status status;
        std::unordered_set<std::string> players;
        for (const Document& marker :
             store_.query(Query{"games2/" + game.gameID + "/roundscores", {}, {}, {}}, &status))
            players.insert(marker.id);
        if (!status.ok())
            return false; // written again, which changes nothing but the time of presence
        known = joined_.emplace(game.gameID, std::move(players)).first;
    }
    const bool found = known->second.count(uid) != 0;
    while (joined_.size() > kJoinedGamesKept)
        joined_.erase(joined_.begin()); // ids sort as their games started
    return found;
}

void SubmissionWriter::markJoined(const LiveGame& game, const std::string& uid) {
    if (auto known = joined_.find(game.gameID); known != joined_.end())
        known->second.insert(uid);
}

void SubmissionWriter::stage(const Pending& call, Judged& judged, std::vector<std::string>& staged,
                             std::vector<Write>& writes) {
    const LiveGame& game = *call.game;
    auto fresh = [&](const std::string& path) {
        return std::find(staged.begin(), staged.end(), path) == staged.end() && !store_.exists(path);
    };
    // The join marker once per player and game, and lastonline/{uid} with it, so a player's presence
    // costs one write per game.
    std::string marker;
    if (!joined(game, call.uid) &&
        std::find(staged.begin(), staged.end(),
                  marker = "games2/" + game.gameID + "/roundscores/" + call.uid) == staged.end()) {
        judged.joins = true;
        const auto record = store_.read("users/" + call.uid);
        writes.push_back({Write::Kind::Set, marker, docs::Map{{"optIn", true}}});
        // Lets the player's words be found again when the account is deleted.
        writes.push_back({Write::Kind::Set, "users/" + call.uid + "/games2/" + game.gameID,
                          docs::Map{{"gameID", game.gameID}, {"date", toTimestamp(game.start)}}});
        writes.push_back({Write::Kind::Set, "lastonline/" + call.uid,
                          docs::Map{{"gameID", game.gameID},
                                    {"username", record ? docs::textOr(*record, "username") : std::string()},
                                    {"lastonline", toTimestamp(call.now)}}});
        staged.push_back(std::move(marker));
    }
    if (!judged.word || judged.word->value <= 0)
        return;
    std::string path = "users/" + call.uid + "/games2/" + game.gameID + "/words/" + judged.word->word;
    if (!fresh(path))
        return; // a word counts from its first submission
    writes.push_back({Write::Kind::Set, path,
                      docs::Map{{"word", judged.word->word},
                                {"totalvalue", judged.word->value},
                                {"yourWordRank", judged.word->rank},
                                {"totalPossibleWords", game.board.totalPossibleWords()},
                                {"time", toTimestamp(call.now)}}});
    staged.push_back(std::move(path));
}

void SubmissionWriter::writeGroup(std::vector<Pending>& group) {
    std::vector<Judged> judged(group.size());
    {
        // Held from the check that the player exists to the commit, so a removal cannot come between.
        std::lock_guard guard(players_.lock());
        std::vector<Write> writes;
        std::vector<std::string> staged;
        for (size_t i = 0; i < group.size(); ++i) {
            const Pending& call = group[i];
            Judged& j = judged[i];
            if (call.word)
                j.word = call.game->board.judge(*call.word);
            if (!players_.hasRecord(call.uid)) {
                j.refused = CallError{Code::FailedPrecondition, "No player record", {}};
                continue;
            }
            // Words after the end of play are judged but not kept.
            if (!call.game->inPlay(call.now))
                continue;
            j.firstWrite = writes.size();
            stage(call, j, staged, writes);
            j.endWrite = writes.size();
        }
        if (writes.empty() || store_.commit(std::move(writes)).ok()) {
            for (size_t i = 0; i < group.size(); ++i)
                if (judged[i].joins)
                    markJoined(*group[i].game, group[i].uid);
        } else {
            // One call's failure must not cost the others theirs: each call is tried again alone.
            for (size_t i = 0; i < group.size(); ++i) {
                Judged& j = judged[i];
                if (j.refused || j.firstWrite == j.endWrite)
                    continue;
                std::vector<Write> own;
                staged.clear();
                j.joins = false;
                stage(group[i], j, staged, own);
                if (!own.empty() && !store_.commit(std::move(own)).ok())
                    j.refused = CallError{Code::Internal, "The submission could not be saved", {}};
                else if (j.joins)
                    markJoined(*group[i].game, group[i].uid);
            }
        }
    }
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
