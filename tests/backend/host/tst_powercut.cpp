// What a power cut leaves of the host's databases: every write answered as saved, whatever leveldb's
// log switches did, and a failed sync that stops the host.
#include "backend/Host.h"
#include "backend/base/Times.h"
#include "backend/game/Games.h"
#include "backend/game/WordList.h"
#include "tests/backend/host/HostFixture.h"
#include "tests/backend/store/LogSyncEnv.h"

#include <QTemporaryDir>
#include <QTest>

#include <leveldb/env.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>

using namespace backend;
using namespace hostfixture;
using namespace std::chrono_literals;
using docs::Map;
using docs::Value;

namespace {

// A leveldb file system on the real one that remembers what each file held at its last sync. Once
// armed, background work waits, so that a log leveldb closed unsynced is not yet moved into a table,
// and the power goes at the first sync of a log started after that: from then on nothing reaches
// the disk. applyToDisk() then cuts each file back to its last sync, as the disk would keep it.
class PowerCutEnv final : public leveldb::EnvWrapper {
public:
    static constexpr uint64_t kReleaseAt = 48 << 10; // of leveldb's smallest write buffer, 64 KB
    PowerCutEnv() : EnvWrapper(leveldb::Env::Default()) {}

    void arm() {
        std::lock_guard lock(mutex_);
        armed_ = true;
    }
    bool cut() const {
        std::lock_guard lock(mutex_);
        return cut_;
    }
    // After the databases are closed. The files the host keeps beside each database's own go back to
    // what they held at the cut: what the host wrote after it, and as it closed, never happened.
    void applyToDisk() {
        std::lock_guard lock(mutex_);
        for (const auto& [name, size] : synced_)
            if (std::filesystem::exists(name))
                std::filesystem::resize_file(name, size);
        for (const auto& [name, content] : besideAtCut_) {
            std::filesystem::remove(name);
            if (content) {
                std::ofstream out(name, std::ios::binary);
                out << *content;
            }
        }
    }

    leveldb::Status NewWritableFile(const std::string& f, leveldb::WritableFile** r) override {
        return open(f, r, false);
    }
    leveldb::Status NewAppendableFile(const std::string& f, leveldb::WritableFile** r) override {
        return open(f, r, true);
    }
    leveldb::Status RemoveFile(const std::string& f) override {
        if (cut())
            return leveldb::Status::OK();
        std::lock_guard lock(mutex_);
        written_.erase(f);
        synced_.erase(f);
        return target()->RemoveFile(f);
    }
    leveldb::Status RenameFile(const std::string& from, const std::string& to) override {
        if (cut())
            return leveldb::Status::OK();
        std::lock_guard lock(mutex_);
        written_[to] = written_[from];
        synced_[to] = synced_[from];
        written_.erase(from);
        synced_.erase(from);
        return target()->RenameFile(from, to);
    }
    void Schedule(void (*work)(void*), void* arg) override {
        {
            std::lock_guard lock(mutex_);
            if (armed_ && !cut_) {
                held_.emplace_back(work, arg);
                return;
            }
        }
        target()->Schedule(work, arg);
    }

private:
    class File final : public leveldb::WritableFile {
    public:
        File(PowerCutEnv& env, std::string name, leveldb::WritableFile* real)
            : env_(env), name_(std::move(name)), real_(real) {}
        leveldb::Status Append(const leveldb::Slice& data) override {
            if (!real_ || env_.cut())
                return leveldb::Status::OK();
            leveldb::Status s = real_->Append(data);
            env_.appended(name_, data.size());
            return s;
        }
        leveldb::Status Flush() override {
            return !real_ || env_.cut() ? leveldb::Status::OK() : real_->Flush();
        }
        leveldb::Status Sync() override {
            if (!real_ || env_.cut())
                return leveldb::Status::OK();
            leveldb::Status s = real_->Sync();
            if (s.ok())
                env_.synced(name_);
            return s;
        }
        leveldb::Status Close() override { return real_ ? real_->Close() : leveldb::Status::OK(); }

    private:
        PowerCutEnv& env_;
        std::string name_;
        std::unique_ptr<leveldb::WritableFile> real_; // null: made after the cut, never on disk
    };

    leveldb::Status open(const std::string& f, leveldb::WritableFile** r, bool append) {
        if (cut()) {
            *r = new File(*this, f, nullptr);
            return leveldb::Status::OK();
        }
        leveldb::WritableFile* real = nullptr;
        leveldb::Status s =
            append ? target()->NewAppendableFile(f, &real) : target()->NewWritableFile(f, &real);
        if (!s.ok())
            return s;
        std::lock_guard lock(mutex_);
        std::error_code ec;
        const uint64_t size = append ? std::filesystem::file_size(f, ec) : 0;
        written_[f] = size;
        synced_[f] = size;
        if (armed_ && f.ends_with(".log"))
            newLogs_.insert(f);
        *r = new File(*this, f, real);
        return s;
    }

    // A new log that comes near the size of the next switch lets the held work run, so that leveldb
    // never waits for it; a log switched after that is held again until the cut.
    void appended(const std::string& name, size_t bytes) {
        std::vector<std::pair<void (*)(void*), void*>> release;
        {
            std::lock_guard lock(mutex_);
            if ((written_[name] += bytes) < kReleaseAt || !newLogs_.count(name) || cut_ ||
                released_.count(name))
                return;
            released_.insert(name);
            release.swap(held_);
        }
        for (const auto& [work, arg] : release)
            target()->Schedule(work, arg);
    }

    void synced(const std::string& name) {
        std::vector<std::pair<void (*)(void*), void*>> release;
        {
            std::lock_guard lock(mutex_);
            synced_[name] = written_[name];
            if (!newLogs_.count(name) || cut_)
                return;
            std::set<std::filesystem::path> folders;
            for (const auto& [file, size] : written_)
                folders.insert(std::filesystem::path(file).parent_path());
            for (const auto& folder : folders)
                for (const char* beside : {"lexaro-synced", "lexaro-closed"}) {
                    const std::string path = (folder / beside).string();
                    std::ifstream in(path, std::ios::binary);
                    besideAtCut_[path] =
                        in ? std::optional(std::string(std::istreambuf_iterator<char>(in), {}))
                           : std::nullopt;
                }
            cut_ = true;
            release.swap(held_);
        }
        for (const auto& [work, arg] : release)
            target()->Schedule(work, arg);
    }

    mutable std::mutex mutex_;
    bool armed_ = false;
    bool cut_ = false;
    std::map<std::string, uint64_t> written_;
    std::map<std::string, uint64_t> synced_;
    std::set<std::string> newLogs_;
    std::set<std::string> released_;
    std::map<std::string, std::optional<std::string>> besideAtCut_; // none: absent
    std::vector<std::pair<void (*)(void*), void*>> held_;
};

// A file system whose syncs of logs fail once armed, as a failing disk's do.
class FailingSyncEnv final : public LogSyncEnv {
public:
    std::atomic<bool> failing{false};

protected:
    leveldb::Status beforeLogSync(const std::string& name) override {
        return failing ? leveldb::Status::IOError(name, "Input/output error") : leveldb::Status::OK();
    }
};

const TimePoint kStart = fromTimestamp(docs::Timestamp{1767607200000000}); // 2026-01-05 10:00:00 UTC

// leveldb's smallest write buffer: a log switch every few dozen commits.
constexpr size_t kSmallWriteBuffer = size_t(64) << 10;

struct Halts {
    std::mutex mutex;
    std::vector<std::string> lines;
    std::shared_ptr<WriteHalt> halt() {
        return std::make_shared<WriteHalt>([this](const std::string& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
        });
    }
};

HostOptions optionsOn(const QString& dir, leveldb::Env* env, Halts& halts) {
    HostOptions o = testOptions(dir.toStdString());
    o.storage.env = env;
    o.storage.writeBufferSize = kSmallWriteBuffer;
    o.storage.halt = halts.halt();
    return o;
}

std::string latestGame(Host& host) {
    const auto games = host.store().query(Query{"games2", {}, "date", 1});
    return games.empty() ? std::string() : games.front().id;
}

CallResult submit(Host& host, const std::string& uid, const std::string& word) {
    return host.functions().call("submitWordThree", CallContext{uid},
                                 Value(Map{{"purpose", "wordsubmissionupdated"}, {"word", word}}));
}

bool saved(const CallResult& r) {
    return !r.error && r.data.map() && docs::integerOr(*r.data.map(), "totalvalue") > 0;
}

struct Player {
    std::string uid;
    std::string session;
    std::vector<std::string> words;
};

// Players sign in and play every word until the power goes; what was answered as saved.
std::vector<Player> playUntilTheCut(Host& host, VirtualClock& clock, const PowerCutEnv& env) {
    host.runDue();
    const auto words = scoringWords(host);
    clock.advance(10s);
    std::vector<Player> answered;
    for (int p = 0; p < 5000 && !env.cut(); ++p) {
        const AuthOutcome created = host.accounts().createAnonymous();
        if (!created.ok())
            break;
        answered.push_back({created.account->uid, created.sessionToken, {}});
        for (const std::string& word : words) {
            if (env.cut())
                break;
            if (saved(submit(host, answered.back().uid, word)))
                answered.back().words.push_back(word);
        }
    }
    return answered;
}

// A start after the cut refuses the data in one line, or holds everything answered.
void checkAfterTheCut(const QString& dir, const std::function<void(Host&)>& check) {
    VirtualClock clock(kStart + 20s);
    std::string error;
    auto host = Host::start(testOptions(dir.toStdString()), clock, &error);
    if (!host) {
        qInfo("start refused: %s", error.c_str());
        QVERIFY(!error.empty());
        QVERIFY2(error.find('\n') == std::string::npos, error.c_str());
        return;
    }
    check(*host);
}

} // namespace

class TestPowerCut : public QObject {
    Q_OBJECT
private slots:
    void answeredWordsAndAccountsSurvive();
    void gameResultsSurviveWholeOrOwed();
    void failedSyncStopsTheHost();
};

void TestPowerCut::answeredWordsAndAccountsSurvive() {
    QTemporaryDir dir;
    PowerCutEnv env;
    Halts halts;
    std::vector<Player> answered;
    std::string gameID;
    {
        VirtualClock clock(kStart);
        std::string error;
        auto host = Host::start(optionsOn(dir.path(), &env, halts), clock, &error);
        QVERIFY2(host, error.c_str());
        env.arm();
        answered = playUntilTheCut(*host, clock, env);
        QVERIFY(env.cut());
        gameID = latestGame(*host);
    }
    env.applyToDisk();
    size_t words = 0;
    for (const Player& p : answered)
        words += p.words.size();
    QVERIFY(words > 0);
    checkAfterTheCut(dir.path(), [&](Host& host) {
        for (const Player& p : answered) {
            QVERIFY(host.accounts().account(p.uid));
            QVERIFY(host.accounts().resumeSession(p.session));
            const std::string words = "users/" + p.uid + "/games2/" + gameID + "/words/";
            for (const std::string& word : p.words)
                QVERIFY2(host.store().exists(words + word), word.c_str());
        }
    });
}

// The results are written in several commits, the last of which removes the record that they are
// owed: after the cut, either every document written survives or the record does.
void TestPowerCut::gameResultsSurviveWholeOrOwed() {
    QTemporaryDir dir;
    std::string gameID;
    {
        VirtualClock clock(kStart);
        std::string error;
        auto host = Host::start(testOptions(dir.path().toStdString()), clock, &error);
        QVERIFY2(host, error.c_str());
        host->runDue();
        gameID = latestGame(*host);
        const auto words = scoringWords(*host);
        clock.advance(10s);
        for (int p = 0; p < 20; ++p) {
            const std::string uid = host->accounts().createAnonymous().account->uid;
            for (const std::string& word : words)
                QVERIFY(saved(submit(*host, uid, word)));
        }
    }
    // Started again, the host writes the owed results with a fresh log: twenty players' results
    // fill more than one log, and the cut falls between their commits.
    PowerCutEnv env;
    Halts halts;
    FaultPlan plan;
    std::set<std::string> written;
    plan.seen = [&](const std::vector<Write>& writes) {
        if (env.cut())
            return; // the process is gone: nothing after the cut is answered
        for (const Write& w : writes)
            if (w.kind == Write::Kind::Delete)
                written.erase(w.path);
            else
                written.insert(w.path);
    };
    {
        VirtualClock clock(kStart + kResultsDelay);
        HostOptions o = optionsOn(dir.path(), &env, halts);
        o.wrapStore = [&plan](std::unique_ptr<Store> inner) {
            return std::make_unique<FaultyStore>(std::move(inner), plan);
        };
        std::string error;
        auto host = Host::start(o, clock, &error);
        QVERIFY2(host, error.c_str());
        env.arm();
        host->runDue();
        QVERIFY(env.cut());
    }
    env.applyToDisk();
    QVERIFY(written.count("games2/" + gameID) || written.size() > 1);
    checkAfterTheCut(dir.path(), [&](Host& host) {
        if (host.store().exists(pendingResultsPath(gameID)))
            return; // owed: written again when due
        for (const std::string& path : written)
            QVERIFY2(host.store().exists(path), path.c_str());
    });
}

void TestPowerCut::failedSyncStopsTheHost() {
    QTemporaryDir dir;
    FailingSyncEnv env;
    Halts halts;
    VirtualClock clock(kStart);
    std::string error;
    HostOptions o = optionsOn(dir.path(), &env, halts);
    o.storage.writeBufferSize = 0;
    auto host = Host::start(o, clock, &error);
    QVERIFY2(host, error.c_str());
    host->runDue();
    const auto words = scoringWords(*host);
    QVERIFY(words.size() >= 2);
    clock.advance(10s);
    const std::string uid = host->accounts().createAnonymous().account->uid;
    QVERIFY(saved(submit(*host, uid, words[0])));

    env.failing = true;
    const CallResult failed = submit(*host, uid, words[1]);
    QVERIFY(failed.error);
    QCOMPARE(failed.error->code, Code::Unavailable); // neither saved nor lost: its fate is unknown
    {
        std::lock_guard lock(halts.mutex);
        QCOMPARE(halts.lines.size(), size_t(1));
        const std::string& line = halts.lines.front();
        QVERIFY2(line.find(".log") != std::string::npos &&
                     line.find("Input/output error") != std::string::npos &&
                     line.find('\n') == std::string::npos,
                 line.c_str());
    }
    // Nothing is answered as saved after it, in either database, though the disk works again.
    env.failing = false;
    QVERIFY(!saved(submit(*host, uid, words[1])));
    QVERIFY(!host->accounts().createAnonymous().ok());
    QVERIFY(!host->store().get("users/" + uid + "/games2/" + latestGame(*host) + "/words/" + words[1]));
    std::lock_guard lock(halts.mutex);
    QCOMPARE(halts.lines.size(), size_t(1));
}

QTEST_GUILESS_MAIN(TestPowerCut)
#include "tst_powercut.moc"
