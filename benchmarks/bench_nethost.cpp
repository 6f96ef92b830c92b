// The network host under a whole game with 1,000 simulated players on loopback, in real time. The
// host runs in a process of its own (this program started again, so its memory is its own) on the
// system clock; each player has its
// own connection, holds the listeners the Play tab holds, and submits one word a second for the
// 85 seconds of play. Reports the verdict's median and 99th percentile, the time from a new game's
// document to its snapshot at the last player, the time from the game's end until the last player
// has both its rating change and the game's results (and the host's own part of it, the writing),
// the listener bytes per player for the game, and the host's memory. With flood:1 a hostile client
// beside them, for 30 s of the game, holds as many listener streams and targets as the host lets
// one address have and never reads them; the host's heap in use is sampled before, during and
// after it.
//   build/benchmarks/bench_nethost [--benchmark_filter=...]   (about 100 s a run)

#include "backend/Host.h"
#include "docmodel/Json.h"
#include "docmodel/Path.h"
#include "net/Wire.h"
#include "net/proto/documents.grpc.pb.h"
#include "net/proto/functions.grpc.pb.h"
#include "net/server/NetServer.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <grpcpp/grpcpp.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

namespace pb = lexaro::net;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kPlayers = 1000;
constexpr int kPlaySeconds = 85;
// Hidden first argument: this program as the host.
constexpr std::string_view kHostRole = "--as-host";

void raiseOpenFileLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

long statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::strlen(field)));
    return 0;
}

// ---- the host process ---------------------------------------------------------------------------

// Answers one line per command: "accounts N" (uid and token pairs), "game" (id and letters),
// "due" (runs what is due), "stats" (listener bytes, resident and peak memory in kB), "quit".
[[noreturn]] void runHost(FILE* in, FILE* out, const std::string& dataDir) {
    backend::SystemClock clock;
    backend::HostOptions options;
    options.dataDir = dataDir;
    options.scrypt = backend::ScryptCost{1024, 8, 1};
    options.schedule = false;
    options.seed = 5;
    std::string error;
    auto host = backend::Host::start(options, clock, &error);
    net::ServerOptions serverOptions;
    serverOptions.listen = "127.0.0.1:0";
    serverOptions.anonymousSignInsPerWindow = 1 << 30;
    // Every simulated player comes from 127.0.0.1: room for them, and for one flooding address.
    serverOptions.streamsPerAddress += 1000;
    auto server = host ? net::NetServer::start(*host, serverOptions, &error) : nullptr;
    if (!server) {
        std::fprintf(out, "error %s\n", error.c_str());
        std::fflush(out);
        std::_Exit(1);
    }
    std::fprintf(out, "%d\n", server->port());
    std::fflush(out);
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, in)) {
        const std::string command(buffer);
        if (command.rfind("accounts", 0) == 0) {
            const int n = std::stoi(command.substr(9));
            for (int i = 0; i < n; ++i) {
                auto o = host->accounts().createAnonymous();
                std::fprintf(out, "%s %s ", o.account->uid.c_str(), o.sessionToken.c_str());
            }
        } else if (command.rfind("game", 0) == 0) {
            host->runDue();
            const auto latest = host->store().query(backend::Query{"games2", {}, "date", 1});
            std::fprintf(out, "%s %s", latest.front().id.c_str(),
                         docs::toJson(*docs::find(latest.front().data, "allletters")).c_str());
        } else if (command.rfind("due", 0) == 0) {
            host->runDue();
            std::fprintf(out, "ok");
        } else if (command.rfind("heap", 0) == 0) {
            std::fprintf(out, "%zu", mallinfo2().uordblks);
        } else if (command.rfind("stats", 0) == 0) {
            std::fprintf(out, "%llu %ld %ld", (unsigned long long)server->stats().listenBytes,
                         statusKb("VmRSS:"), statusKb("VmHWM:"));
        } else {
            break;
        }
        std::fprintf(out, "\n");
        std::fflush(out);
    }
    server->shutdown();
    host->stop();
    std::_Exit(0);
}

struct HostProcess {
    pid_t pid = 0;
    FILE* to = nullptr;
    FILE* from = nullptr;
    std::string readLine() {
        std::string line;
        for (int c; (c = std::fgetc(from)) != EOF && c != '\n';)
            line.push_back(char(c));
        return line;
    }
    std::string ask(const std::string& command) {
        std::fprintf(to, "%s\n", command.c_str());
        std::fflush(to);
        return readLine();
    }
};

// The host is this program started again, never a fork of it: a child forked once gRPC runs here
// shares this process's poller, whose threads then wake on the child's descriptors and crash.
HostProcess startHost(const std::string& dataDir) {
    int down[2], up[2];
    if (pipe2(down, O_CLOEXEC) != 0 || pipe2(up, O_CLOEXEC) != 0)
        std::abort();
    // Only the child's ends survive its exec; hosts are started from one thread only.
    fcntl(down[0], F_SETFD, 0);
    fcntl(up[1], F_SETFD, 0);
    std::string self = "/proc/self/exe", role(kHostRole), dir = dataDir;
    std::string in = std::to_string(down[0]), out = std::to_string(up[1]);
    char* argv[] = {self.data(), role.data(), dir.data(), in.data(), out.data(), nullptr};
    // Its standard output goes to standard error: this program's own output is its figures.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ) != 0)
        std::abort();
    posix_spawn_file_actions_destroy(&actions);
    close(down[0]);
    close(up[1]);
    return HostProcess{pid, fdopen(down[1], "w"), fdopen(up[0], "r")};
}

// ---- the players --------------------------------------------------------------------------------

struct Timings {
    std::mutex mutex;
    std::vector<double> verdictMs;
    std::atomic<int64_t> replyBytes{0};
    std::atomic<int> sawGame{0};
    std::atomic<int> sawResults{0};
    std::atomic<int64_t> lastGameAt{0};    // steady-clock ns of the last player's new-game snapshot
    std::atomic<int64_t> lastResultsAt{0}; // and of its having both its rating change and the results
};

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void atLeast(std::atomic<int64_t>& slot, int64_t value) {
    for (int64_t seen = slot.load(); seen < value && !slot.compare_exchange_weak(seen, value);) {
    }
}

enum Target : uint64_t {
    kUser = 1,
    kLatestGame,
    kAds,
    kAnnouncements,
    kLeaderboard,
    kOnline,
    kJoin,
    kWords,
    kRatings
};

class Player final : public grpc::ClientBidiReactor<pb::ListenRequest, pb::ListenResponse> {
public:
    Player(int port, std::string uid, std::string token, Timings& timings)
        : uid_(std::move(uid)), token_(std::move(token)), timings_(timings) {
        grpc::ChannelArguments args;
        args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1); // a connection of its own, as on its own machine
        args.SetMaxReceiveMessageSize(net::kMaxMessageBytes);
        channel_ = grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(port),
                                             grpc::InsecureChannelCredentials(), args);
        documents_ = pb::Documents::NewStub(channel_);
        functions_ = pb::Functions::NewStub(channel_);
        context_.AddMetadata(net::kSessionKey, token_);
        documents_->async()->Listen(&context_, this);
        addDocument(kUser, "users/" + uid_);
        pb::QuerySpec latest;
        latest.set_collection("games2");
        latest.set_order_by_descending("date");
        latest.set_has_limit(true);
        latest.set_limit(1);
        addQuery(kLatestGame, latest);
        addDocument(kAds, "ads/showads");
        pb::QuerySpec announcements;
        announcements.set_collection("announcements");
        auto* active = announcements.add_equal();
        active->set_field("active");
        active->set_value(net::encode(true));
        announcements.set_has_limit(true);
        announcements.set_limit(10);
        addQuery(kAnnouncements, announcements);
        pb::QuerySpec leaderboard;
        leaderboard.set_collection("newleaderboardarray/leaderboardarray/leaderboardarray");
        addQuery(kLeaderboard, leaderboard);
        AddHold();
        StartRead(&response_);
        StartCall();
    }

    // The listeners of a running game, as the game screen adds them.
    void join(const std::string& gameID) {
        gameID_ = gameID;
        pb::QuerySpec online;
        online.set_collection("lastonline");
        auto* same = online.add_equal();
        same->set_field("gameID");
        same->set_value(net::encode(gameID));
        addQuery(kOnline, online);
        addDocument(kJoin, "games2/" + gameID + "/roundscores/" + uid_);
        pb::QuerySpec words;
        words.set_collection("users/" + uid_ + "/games2/" + gameID + "/words");
        addQuery(kWords, words);
        addDocument(kRatings, "testRatingDelta/" + gameID);
    }

    void submit(const std::string& word) {
        struct Call {
            grpc::ClientContext context;
            pb::CallRequest request;
            pb::CallReply reply;
            Clock::time_point start = Clock::now();
        };
        auto call = std::make_shared<Call>();
        call->context.AddMetadata(net::kSessionKey, token_);
        call->request.set_name("submitWordThree");
        call->request.set_has_data(true);
        call->request.set_data(net::encode(
            docs::Map{{"purpose", "wordsubmissionupdated"}, {"word", word}, {"premium", "premium"}}));
        functions_->async()->Call(
            &call->context, &call->request, &call->reply, [call, this](grpc::Status status) {
                const double ms =
                    std::chrono::duration<double, std::milli>(Clock::now() - call->start).count();
                timings_.replyBytes += int64_t(call->reply.ByteSizeLong());
                std::lock_guard lock(timings_.mutex);
                timings_.verdictMs.push_back(status.ok() ? ms : 1e9);
            });
    }

    void stop() {
        context_.TryCancel();
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return finished_; });
    }

    void OnReadDone(bool ok) override {
        if (!ok) {
            std::unique_lock lock(mutex_);
            closed_ = true;
            releaseLocked(lock);
            return;
        }
        if (response_.target_id() == kLatestGame && response_.query().changed_size() > 0) {
            const std::string id = docs::lastSegment(response_.query().changed(0).path());
            if (!id.empty() && id != lastGame_) {
                lastGame_ = id;
                atLeast(timings_.lastGameAt, nowNs());
                ++timings_.sawGame;
            } else if (id == lastGame_) {
                // The game's document changes once after its creation: the results writer adds the
                // results to it last. (Compressed, so not decoded here: a player's own machine does that.)
                sawGameResults_ = true;
            }
        }
        if (response_.target_id() == kRatings && response_.document().exists())
            sawRatings_ = true;
        if (sawGameResults_ && sawRatings_ && !sawResults_) {
            sawResults_ = true;
            atLeast(timings_.lastResultsAt, nowNs());
            ++timings_.sawResults;
        }
        StartRead(&response_);
    }

    void OnWriteDone(bool ok) override {
        std::unique_lock lock(mutex_);
        writing_ = false;
        if (!ok)
            closed_ = true;
        pumpLocked(lock);
    }

    void OnDone(const grpc::Status&) override {
        std::lock_guard lock(mutex_);
        finished_ = true;
        done_.notify_all();
    }

private:
    void addDocument(uint64_t target, const std::string& path) {
        pb::ListenRequest r;
        r.mutable_add()->set_target_id(target);
        r.mutable_add()->set_document(path);
        send(std::move(r));
    }
    void addQuery(uint64_t target, const pb::QuerySpec& query) {
        pb::ListenRequest r;
        r.mutable_add()->set_target_id(target);
        *r.mutable_add()->mutable_query() = query;
        send(std::move(r));
    }
    void send(pb::ListenRequest request) {
        std::unique_lock lock(mutex_);
        queue_.push_back(std::move(request));
        pumpLocked(lock);
    }
    void pumpLocked(std::unique_lock<std::mutex>& lock) {
        if (writing_ || !started_)
            return;
        if (closed_ || queue_.empty()) {
            releaseLocked(lock);
            return;
        }
        writing_ = true;
        current_ = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        StartWrite(&current_);
        lock.lock();
    }
    void releaseLocked(std::unique_lock<std::mutex>& lock) {
        if (!closed_ || writing_ || released_)
            return;
        released_ = true;
        lock.unlock();
        RemoveHold();
        lock.lock();
    }

    std::string uid_, token_, gameID_, lastGame_;
    Timings& timings_;
    std::shared_ptr<grpc::Channel> channel_;
    std::unique_ptr<pb::Documents::Stub> documents_;
    std::unique_ptr<pb::Functions::Stub> functions_;
    grpc::ClientContext context_;
    pb::ListenResponse response_;
    std::mutex mutex_;
    std::condition_variable done_;
    std::deque<pb::ListenRequest> queue_;
    pb::ListenRequest current_;
    bool started_ = true;
    bool writing_ = false, closed_ = false, released_ = false, finished_ = false;
    bool sawGameResults_ = false, sawRatings_ = false, sawResults_ = false;
};

// The hostile client: from one address, every stream the host lets it open (its own connection
// each, four per session) with every target a stream may hold, each a distinct query, plus the
// running game's document, whose results are large; it never reads.
class Flood {
public:
    static constexpr int kSessions = 64;
    static constexpr int kStreamsPerSession = 4;
    static constexpr int kTargetsPerStream = 100;

    Flood(int port, const std::vector<std::string>& tokens, const std::string& gameID) {
        for (size_t s = 0; s < tokens.size(); ++s)
            for (int k = 0; k < kStreamsPerSession; ++k) {
                auto stream = std::make_unique<Stream>();
                grpc::ChannelArguments args;
                args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
                stream->channel = grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(port),
                                                            grpc::InsecureChannelCredentials(), args);
                stream->context.AddMetadata(net::kSessionKey, tokens[s]);
                stream->io = pb::Documents::NewStub(stream->channel)->Listen(&stream->context);
                for (int t = 0; t < kTargetsPerStream; ++t) {
                    pb::ListenRequest r;
                    r.mutable_add()->set_target_id(uint64_t(t + 1));
                    if (t == 0) {
                        r.mutable_add()->set_document("games2/" + gameID);
                    } else {
                        auto* q = r.mutable_add()->mutable_query();
                        q->set_collection("lastonline");
                        auto* f = q->add_equal();
                        f->set_field("gameID");
                        f->set_value(net::encode("flood-" + std::to_string(streams_.size()) + "-" +
                                                 std::to_string(t)));
                    }
                    if (!stream->io->Write(r))
                        break;
                }
                streams_.push_back(std::move(stream));
            }
    }

    ~Flood() {
        for (auto& s : streams_)
            s->context.TryCancel();
        for (auto& s : streams_) {
            pb::ListenResponse ignored;
            while (s->io->Read(&ignored)) {
            }
            s->io->Finish();
        }
    }

    [[nodiscard]] size_t streams() const { return streams_.size(); }

private:
    struct Stream {
        std::shared_ptr<grpc::Channel> channel;
        grpc::ClientContext context;
        std::unique_ptr<grpc::ClientReaderWriter<pb::ListenRequest, pb::ListenResponse>> io;
    };
    std::vector<std::unique_ptr<Stream>> streams_;
};

double heapMb(HostProcess& host) {
    return double(std::stoull(host.ask("heap"))) / (1 << 20);
}

std::vector<std::string> wordsFor(const docs::Map& letters) {
    std::vector<std::string> out;
    std::ifstream in("/usr/share/dict/american-english");
    for (std::string w; std::getline(in, w);) {
        if (w.size() < 3 || w.size() > 8 ||
            !std::all_of(w.begin(), w.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
            continue;
        const bool allowed = std::none_of(w.begin(), w.end(), [&](char c) {
            const docs::Value* v = docs::find(letters, std::string(1, char(c - 'a' + 'A')));
            return v && v->text() && *v->text() == "disabled";
        });
        if (allowed)
            out.push_back(w);
    }
    return out;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

bool waitUntil(const std::function<bool()>& done, std::chrono::seconds within) {
    const auto deadline = Clock::now() + within;
    while (!done() && Clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    return done();
}

void BM_NetworkGame(benchmark::State& state) {
    const bool flooded = state.range(0) != 0;
    raiseOpenFileLimit();
    const auto dataDir =
        std::filesystem::temp_directory_path() / ("lexaro-bench-" + std::to_string(getpid()));
    for (auto _ : state) {
        std::filesystem::remove_all(dataDir);
        HostProcess host = startHost(dataDir.string());
        const std::string portLine = host.readLine();
        const int port = std::atoi(portLine.c_str());
        if (port <= 0) {
            state.SkipWithError(("the host did not start: " + portLine).c_str());
            break;
        }
        std::istringstream accounts(host.ask("accounts " + std::to_string(kPlayers)));
        Timings timings;
        std::vector<std::unique_ptr<Player>> players;
        for (int i = 0; i < kPlayers; ++i) {
            std::string uid, token;
            accounts >> uid >> token;
            players.push_back(std::make_unique<Player>(port, uid, token, timings));
        }
        std::this_thread::sleep_for(5s); // every connection open and its first results in

        const int64_t gameAsked = nowNs();
        const auto gameStart = Clock::now();
        std::istringstream game(host.ask("game"));
        std::string gameID, lettersJson;
        game >> gameID;
        std::getline(game, lettersJson);
        const auto letters = docs::fromJson(lettersJson);
        waitUntil([&] { return timings.sawGame.load() >= kPlayers; }, 20s);
        const double fanOutMs = double(timings.lastGameAt.load() - gameAsked) / 1e6;
        const int sawGame = timings.sawGame.load();

        for (auto& p : players)
            p->join(gameID);
        const auto words = wordsFor(letters && letters->map() ? *letters->map() : docs::Map{});
        std::vector<std::string> floodTokens;
        if (flooded) {
            std::istringstream more(host.ask("accounts " + std::to_string(Flood::kSessions)));
            for (std::string uid, token; more >> uid >> token;)
                floodTokens.push_back(token);
        }
        const double heapBeforeMb = heapMb(host);
        double heapFloodMb = heapBeforeMb;
        double heapAfterFloodMb = 0;
        std::unique_ptr<Flood> flood;
        std::thread flooding;
        size_t floodStreams = 0;
        // One word a second from every player, spread over the second, while the game runs; the
        // flood from the 10th second to the 40th.
        for (int second = 0; Clock::now() < gameStart + std::chrono::seconds(kPlaySeconds - 1); ++second) {
            const auto from = gameStart + std::chrono::seconds(second);
            if (flooded && second == 10)
                flooding = std::thread([&] { flood = std::make_unique<Flood>(port, floodTokens, gameID); });
            if (flooded && second > 10 && second <= 40)
                heapFloodMb = std::max(heapFloodMb, heapMb(host));
            if (flooded && second == 40) {
                flooding.join();
                floodStreams = flood->streams();
                flood.reset();
            }
            if (flooded && second == 45)
                heapAfterFloodMb = heapMb(host);
            for (int i = 0; i < kPlayers; ++i) {
                std::this_thread::sleep_until(from + std::chrono::microseconds(i * 900'000 / kPlayers));
                players[size_t(i)]->submit(words[(size_t(i) * 131 + size_t(second) * 7) % words.size()]);
            }
        }

        std::this_thread::sleep_until(gameStart + 87s);
        const int64_t dueAt = nowNs();
        host.ask("due");
        const double writtenMs = double(nowNs() - dueAt) / 1e6;
        waitUntil([&] { return timings.sawResults.load() >= kPlayers; }, 30s);
        const double resultsMs = double(timings.lastResultsAt.load() - dueAt) / 1e6;

        unsigned long long listenBytes = 0;
        long rssKb = 0, peakKb = 0;
        std::istringstream(host.ask("stats")) >> listenBytes >> rssKb >> peakKb;
        for (auto& p : players)
            p->stop();
        players.clear();
        host.ask("quit");
        waitpid(host.pid, nullptr, 0);

        std::vector<double> verdicts;
        {
            std::lock_guard lock(timings.mutex);
            verdicts = timings.verdictMs;
        }
        const auto failed =
            std::count_if(verdicts.begin(), verdicts.end(), [](double ms) { return ms >= 1e9; });
        std::erase_if(verdicts, [](double ms) { return ms >= 1e9; });
        state.counters["verdicts"] = double(verdicts.size());
        state.counters["verdict_failures"] = double(failed);
        state.counters["verdict_median_ms"] = percentile(verdicts, 0.5); // goal <= 5
        state.counters["verdict_p99_ms"] = percentile(verdicts, 0.99);   // goal <= 50
        state.counters["new_game_fanout_ms"] = fanOutMs;                 // goal <= 200
        state.counters["players_saw_game"] = sawGame;
        state.counters["results_written_ms"] = writtenMs;   // the host's own part of the next figure
        state.counters["results_delivered_ms"] = resultsMs; // goal <= 2000
        state.counters["players_saw_results"] = timings.sawResults.load();
        state.counters["bytes_per_player"] =
            double(listenBytes + uint64_t(timings.replyBytes.load())) / kPlayers;
        state.counters["host_rss_mb"] = double(rssKb) / 1024; // goal <= 500
        state.counters["host_peak_rss_mb"] = double(peakKb) / 1024;
        state.counters["heap_before_mb"] = heapBeforeMb;
        if (flooded) {
            state.counters["flood_streams"] = double(floodStreams);
            state.counters["heap_during_flood_mb"] = heapFloodMb;     // goal <= 500 with the rest
            state.counters["heap_after_flood_mb"] = heapAfterFloodMb; // goal: within 50 of heap_before_mb
        }
    }
    std::filesystem::remove_all(dataDir);
}

} // namespace

BENCHMARK(BM_NetworkGame)
    ->ArgName("flood")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    if (argc == 5 && argv[1] == kHostRole)
        runHost(fdopen(std::atoi(argv[3]), "r"), fdopen(std::atoi(argv[4]), "w"), argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
