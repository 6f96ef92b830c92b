// The network host under a whole game with N simulated players (--clients, 1,000 by default) on
// loopback, in real time. The host runs in a process of its own on the system clock, and the
// players in load processes of at most 1,000 connections each (both this program started again,
// so that memory, threads and descriptors are each their own); the load processes report every
// player's figures to this one, which adds them up. Each player has its own connection, holds the
// listeners the Play tab holds, and submits one word a second for the 85 seconds of play. Reports
// the verdict's median and 99th percentile (over the whole game, its first 15 s while the players
// add their game listeners, and after), the time from a new game's document to its snapshot at the
// last player, the time from the game's end until the last player has both its rating change and
// the game's results (and the host's own part of it, the writing), the bytes per player for the
// game, and the host's memory and most threads. With flood:1 (or --flood) a hostile client beside
// them, for 30 s of the game, holds as many listener streams and targets as the host lets one
// address have and never reads them; the host's heap in use is sampled before, during and after it.
//   build/benchmarks/bench_nethost [--clients N] [--benchmark_filter=...]      (about 100 s a run)
//   build/benchmarks/bench_nethost --json [--clients N] [--flood | --repeated-filter] [--flood-addresses A]
//                                   [--load-processes P] [--heap-peak]
// With --heap-peak the host samples its heap in use four times a second (host_heap_peak_mb); the
// samples take the allocator's locks, so runs that measure speed leave it off. The flood comes from
// A addresses (127.0.2.1 and on, one by default). Every run also times a new
// client's first listener result in the 25th second and samples the heap at the 100th, a minute
// after the flood's end: compare a flooded run's figures with an unflooded one's. With
// --repeated-filter the flood from the 10th second to the 40th is that of attacks/RepeatedFilter.h
// instead, from A addresses (127.0.3.1 and on), with the verdicts' p99 and maximum during it and
// the host's resident memory before and at most during it.
//   build/benchmarks/bench_nethost --listener-fill
// The many-address listener fill of attacks/ListenerFill.h against a host of the default bounds,
// without a game: how long new players take to have their listeners' first results after it.
// --sign-in-flood A runs the sign-in flood of attacks/SignInFlood.h instead. With --json
// --backup-check the host is backed up through its admin socket while it runs, after the results,
// and the copy compared record by record with the data directory once the host has stopped.

#include "BenchSupport.h"
#include "attacks/ListenerFill.h"
#include "attacks/RepeatedFilter.h"
#include "attacks/SignInFlood.h"
#include "backend/Backup.h"
#include "backend/Host.h"
#include "backend/base/Worker.h"
#include "backend/store/Leveldb.h"
#include "docmodel/Json.h"
#include "docmodel/Path.h"
#include "net/Wire.h"
#include "net/proto/documents.grpc.pb.h"
#include "net/proto/functions.grpc.pb.h"
#include "net/server/AdminServer.h"
#include "net/server/NetServer.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <grpcpp/create_channel_posix.h>
#include <grpcpp/grpcpp.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

namespace pb = lexaro::net;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kDefaultClients = 1000;
// Connections per load process: each costs a descriptor and its buffers, and a process holding
// many more starves its own completion threads.
constexpr int kClientsPerProcess = 1000;
constexpr int kPlaySeconds = 85;
// How long after the game's end a player may take to have its results before it counts as missing.
constexpr auto kResultsWait = 60s;
// A read larger than this is not kept as the buffer of the next one: a message keeps the capacity
// of its largest read, and a thousand players each keeping an online list of N would be the load
// processes' largest cost at large N.
constexpr size_t kKeptResponseBytes = 64 << 10;
// Hidden first arguments: this program as the host, and as a load process.
constexpr std::string_view kHostRole = "--as-host";
constexpr std::string_view kLoadRole = "--as-players";

void raiseOpenFileLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The steady clock is the system's monotonic clock, the same in every process of the machine.
Clock::time_point atNs(int64_t ns) {
    return Clock::time_point(std::chrono::nanoseconds(ns));
}

std::string channelTarget(int port) {
    return "127.0.0.1:" + std::to_string(port);
}

bool waitUntil(const std::function<bool()>& done, Clock::time_point deadline) {
    while (!done() && Clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    return done();
}

// ---- the processes ------------------------------------------------------------------------------

// One line per command and per answer, over a pair of pipes.
struct Pipe {
    FILE* in = nullptr;
    FILE* out = nullptr;
    // "" once the other side has gone.
    std::string readLine() {
        char* buffer = nullptr;
        size_t capacity = 0;
        const ssize_t n = getline(&buffer, &capacity, in);
        std::string line = n > 0 ? std::string(buffer, size_t(n)) : std::string();
        std::free(buffer);
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        return line;
    }
    void send(const std::string& line) {
        std::fputs(line.c_str(), out);
        std::fputc('\n', out);
        std::fflush(out);
    }
    std::string ask(const std::string& command) {
        send(command);
        return readLine();
    }
};

// This program started again in `role`: a fresh process, so gRPC is never used across a fork. The
// child finds its ends of the pipes as the last two arguments.
struct Child : Pipe {
    pid_t pid = 0;
    rusage usage{};

    // Waits for it to end; true when it ended on its own.
    bool finish() {
        if (in)
            std::fclose(in);
        if (out)
            std::fclose(out);
        in = out = nullptr;
        int status = 0;
        return pid > 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }
    void kill() {
        if (pid > 0)
            ::kill(pid, SIGKILL);
        finish();
    }
    [[nodiscard]] double cpuSeconds() const {
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
};

Child spawnSelf(std::vector<std::string> args) {
    int down[2], up[2];
    if (pipe2(down, O_CLOEXEC) != 0 || pipe2(up, O_CLOEXEC) != 0)
        std::abort();
    // Only the child's ends survive its exec; spawning happens on one thread only.
    fcntl(down[0], F_SETFD, 0);
    fcntl(up[1], F_SETFD, 0);
    args.insert(args.begin(), "/proc/self/exe");
    args.push_back(std::to_string(down[0]));
    args.push_back(std::to_string(up[1]));
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Its standard output goes to standard error: this program's own output is its figures.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    Child child;
    if (posix_spawn(&child.pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ) != 0)
        child.pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(down[0]);
    close(up[1]);
    child.out = fdopen(down[1], "w");
    child.in = fdopen(up[0], "r");
    return child;
}

Pipe parentPipe(const char* inFd, const char* outFd) {
    return Pipe{fdopen(std::atoi(inFd), "r"), fdopen(std::atoi(outFd), "w")};
}

// ---- the host process ---------------------------------------------------------------------------

// A backup of `host`, which serves players meanwhile, through the admin socket that lexaro-host
// serves: "ok", or the error.
std::string backupWhileRunning(backend::Host& host, const std::string& dataDir, const std::string& target) {
    std::string error;
    auto admin = net::AdminServer::start(host, net::adminSocketPath(dataDir), &error);
    auto writer = admin ? backend::BackupWriter::create(target, &error) : nullptr;
    if (!writer)
        return "error " + error;
    if (net::backupRunningHost(net::adminSocketPath(dataDir), *writer, &error) != net::RemoteBackup::Written)
        return "error " + error;
    return "ok";
}

// Answers one line per command: "accounts N" (uid and token pairs), "game" (id and letters),
// "due" (runs what is due), "heap" (bytes in use), "sample-heap" (samples the bytes in use from
// now on), "stats" (listener bytes, resident and peak memory in kB, most bytes in use sampled),
// "backup DIR" (a backup of the running host through its admin socket, as `lexaro-host --backup`
// takes one: "ok" or the error), "quit".
[[noreturn]] void runHost(const std::string& dataDir, int clients, Pipe parent) {
    // The heap in use, sampled four times a second once asked: with the peak resident memory it
    // tells objects held at the peak from memory the allocator holds freed. Each sample walks every
    // arena under its lock, which the host's threads then wait for, so only runs that ask pay it.
    static std::atomic<size_t> heapPeak = 0;
    std::optional<backend::Worker> sampler;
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
    // Every simulated player comes from an address of its own, as from its own home: the
    // per-address bounds are the defaults.
    auto server = host ? net::NetServer::start(*host, serverOptions, &error) : nullptr;
    if (!server) {
        parent.send("error " + error);
        std::_Exit(1);
    }
    parent.send(std::to_string(server->port()));
    for (std::string command; !(command = parent.readLine()).empty();) {
        std::string answer;
        if (command.rfind("accounts", 0) == 0) {
            const int n = std::stoi(command.substr(9));
            for (int i = 0; i < n; ++i) {
                auto o = host->accounts().createAnonymous();
                answer += o.account->uid + " " + o.sessionToken + " ";
            }
        } else if (command == "game") {
            host->runDue();
            const auto latest = host->store().query(backend::Query{"games2", {}, "date", 1});
            answer = latest.front().id + " " + docs::toJson(*docs::find(latest.front().data, "allletters"));
        } else if (command == "due") {
            host->runDue();
            answer = "ok";
        } else if (command == "heap") {
            answer = std::to_string(mallinfo2().uordblks);
        } else if (command == "sample-heap") {
            sampler.emplace("lx-bench-heap");
            sampler->every(std::chrono::milliseconds(250), [] {
                const size_t inUse = mallinfo2().uordblks;
                if (inUse > heapPeak)
                    heapPeak = inUse;
            });
            answer = "ok";
        } else if (command.rfind("backup ", 0) == 0) {
            answer = backupWhileRunning(*host, dataDir, command.substr(7));
        } else if (command == "stats") {
            answer = std::to_string(server->stats().listenBytes) + " " +
                     std::to_string(bench::statusField("/proc/self/status", "VmRSS:")) + " " +
                     std::to_string(bench::statusField("/proc/self/status", "VmHWM:")) + " " +
                     std::to_string(heapPeak.load());
        } else {
            break;
        }
        parent.send(answer);
    }
    server->shutdown();
    host->stop();
    std::_Exit(0);
}

// ---- the players --------------------------------------------------------------------------------

// What the players of one load process share.
struct Load {
    std::atomic<int> ready{0};
    std::atomic<int> sawGame{0};
    std::atomic<int> sawResults{0};
    std::atomic<int> callsInFlight{0};
    std::atomic<int64_t> replyBytes{0};
    std::mutex mutex;
    std::vector<std::pair<int64_t, double>>
        verdicts; // submitted at (steady ns), ms; < 0: minus the failure's code
};

// A failed call as recorded: its transport status as gRPC numbers them, or this plus the code of a
// refusal by the function itself.
constexpr int kFunctionFailure = 100;

std::string statusName(int code) {
    static const char* const names[] = {
        "OK",        "CANCELLED",      "UNKNOWN",           "INVALID_ARGUMENT",   "DEADLINE_EXCEEDED",
        "NOT_FOUND", "ALREADY_EXISTS", "PERMISSION_DENIED", "RESOURCE_EXHAUSTED", "FAILED_PRECONDITION",
        "ABORTED",   "OUT_OF_RANGE",   "UNIMPLEMENTED",     "INTERNAL",           "UNAVAILABLE",
        "DATA_LOSS", "UNAUTHENTICATED"};
    if (code >= kFunctionFailure)
        return "function " + statusName(code - kFunctionFailure);
    return code >= 0 && code < int(std::size(names)) ? names[code] : std::to_string(code);
}

// One player in this many decodes the game's results whole (see Player::OnReadDone).
constexpr int kDecodingEvery = 20;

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
    Player(const std::shared_ptr<grpc::Channel>& channel, std::string uid, std::string token, Load& load,
           bool decodes)
        : uid_(std::move(uid)), token_(std::move(token)), load_(load), decodes_(decodes) {
        documents_ = pb::Documents::NewStub(channel);
        functions_ = pb::Functions::NewStub(channel);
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
            int64_t start = nowNs();
        };
        auto call = std::make_shared<Call>();
        call->context.AddMetadata(net::kSessionKey, token_);
        call->request.set_name("submitWordThree");
        call->request.set_has_data(true);
        call->request.set_data(net::encode(
            docs::Map{{"purpose", "wordsubmissionupdated"}, {"word", word}, {"premium", "premium"}}));
        ++load_.callsInFlight;
        functions_->async()->Call(
            &call->context, &call->request, &call->reply, [call, &load = load_](const grpc::Status& status) {
                const double ms = double(nowNs() - call->start) / 1e6;
                load.replyBytes += int64_t(call->reply.ByteSizeLong());
                {
                    std::lock_guard lock(load.mutex);
                    // A refusal by the function itself (a full word queue, say) is a failed call too.
                    const int failure = !status.ok()              ? int(status.error_code())
                                        : call->reply.code() != 0 ? kFunctionFailure + call->reply.code()
                                                                  : 0;
                    load.verdicts.emplace_back(call->start, failure == 0 ? ms : -double(failure));
                }
                --load.callsInFlight;
            });
    }

    void stop() {
        context_.TryCancel();
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return finished_; });
    }

    // Steady-clock ns of its new game's snapshot, and of its having both its rating change and the
    // game's results; 0 while not yet.
    [[nodiscard]] int64_t sawGameAt() const { return sawGameAt_.load(); }
    [[nodiscard]] int64_t sawResultsAt() const { return sawResultsAt_.load(); }
    // Why a player has no results yet: its stream ended (with gRPC's code), or which part it lacks.
    [[nodiscard]] std::string missing() {
        std::lock_guard lock(mutex_);
        if (finished_ || closed_) {
            std::string why =
                "closed: " + statusName(int(status_.error_code())) + ": " + status_.error_message();
            // One line of the report, and a JSON key.
            std::replace_if(
                why.begin(), why.end(), [](char c) { return c == '"' || c == '\\' || c < ' '; }, ' ');
            return why;
        }
        const bool silent = nowNs() - lastReadAt_.load() > 10'000'000'000;
        return std::string(!sawGameResults_ && !sawRatings_ ? "neither"
                           : !sawGameResults_               ? "no-game-results"
                                                            : "no-rating") +
               (silent ? ", nothing read for 10 s" : "");
    }

    void OnReadDone(bool ok) override {
        if (!ok) {
            std::unique_lock lock(mutex_);
            closed_ = true;
            releaseLocked(lock);
            return;
        }
        lastReadAt_ = nowNs();
        if (!sawFirst_) {
            sawFirst_ = true;
            ++load_.ready;
        }
        // Only a game's results make the latest game's change large enough to travel compressed. A
        // player's own machine decodes them; here most players only note that they came, so that
        // the load processes do not take from the host the CPU that 5,000 players' machines would
        // spend, and a sample decodes them whole to check that they are the game's.
        const bool packed = response_.target_id() == kLatestGame && !response_.query().packed().empty();
        if (packed && !decodes_ && !lastGame_.empty())
            sawGameResults_ = true;
        pb::QueryChange unpacked;
        if (packed && (decodes_ || lastGame_.empty()))
            (void)unpacked.ParseFromString(net::inflated(response_.query().packed()).value_or(std::string()));
        const pb::QueryChange& latest = response_.query().packed().empty() ? response_.query() : unpacked;
        if (response_.target_id() == kLatestGame && latest.changed_size() > 0) {
            const std::string id = docs::lastSegment(latest.changed(0).path());
            if (!id.empty() && id != lastGame_) {
                lastGame_ = id;
                sawGameAt_ = nowNs();
                ++load_.sawGame;
            } else if (id == lastGame_) {
                // The game's document changes once after its creation: the results writer adds the
                // results to it last.
                sawGameResults_ = true;
            }
        }
        if (response_.target_id() == kRatings && response_.document().exists())
            sawRatings_ = true;
        if (sawGameResults_ && sawRatings_ && sawResultsAt_.load() == 0) {
            sawResultsAt_ = nowNs();
            ++load_.sawResults;
        }
        if (response_.ByteSizeLong() > kKeptResponseBytes)
            pb::ListenResponse().Swap(&response_);
        StartRead(&response_);
    }

    void OnWriteDone(bool ok) override {
        std::unique_lock lock(mutex_);
        writing_ = false;
        if (!ok)
            closed_ = true;
        pumpLocked(lock);
    }

    void OnDone(const grpc::Status& status) override {
        std::lock_guard lock(mutex_);
        status_ = status;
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
    Load& load_;
    bool decodes_; // decodes the game's results whole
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
    bool sawFirst_ = false, sawGameResults_ = false, sawRatings_ = false;
    grpc::Status status_;
    std::atomic<int64_t> sawGameAt_{0}, sawResultsAt_{0}, lastReadAt_{0};
};

std::shared_ptr<grpc::Channel> connect(int port) {
    grpc::ChannelArguments args;
    args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1); // a connection of its own, as on its own machine
    args.SetMaxReceiveMessageSize(net::kMaxMessageBytes);
    return grpc::CreateCustomChannel(channelTarget(port), grpc::InsecureChannelCredentials(), args);
}

// A connection of its own from the loopback address `address` (127.x.y.z); nullptr when the
// system refuses it.
std::shared_ptr<grpc::Channel> connectFrom(int port, uint32_t address) {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(address);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(uint16_t(port));
    if (socket < 0 || ::bind(socket, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(socket, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        if (socket >= 0)
            ::close(socket);
        return nullptr;
    }
    // gRPC sets this on the connections it makes itself; a connection handed to it is taken as
    // it is, and without it Nagle's algorithm holds a small write back until the host's
    // acknowledgement of the one before.
    const int noDelay = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    grpc::ChannelArguments args;
    args.SetMaxReceiveMessageSize(net::kMaxMessageBytes);
    return grpc::CreateCustomInsecureChannelFromFd("loopback", socket, args);
}

// Player `index`'s address: 127.1.0.1 and on, 250 to a /24.
uint32_t playerAddress(int index) {
    return 0x7f010000 + (uint32_t(index / 250) << 8) + uint32_t(index % 250) + 1;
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

// A load process: its players arrive as "player <index> <uid> <token>" lines up to "start <total>";
// it answers "ready <n>" once they have their first snapshots. "game <start ns> <id> <letters>"
// plays the game, each player submitting at its own moment of each second (its index of the total);
// "results <deadline ns>" waits for every player's results and calls, then reports a "player
// <saw game ns> <saw results ns>" line each, "bytes <reply bytes> <calls unanswered> <descriptors>",
// a "verdict <submitted ns> <ms>" line per call (minus the code: failed) and "end"; "quit" ends it.
[[noreturn]] void runPlayers(int port, Pipe parent) {
    Load load;
    std::vector<int> indices;
    std::vector<std::unique_ptr<Player>> players;
    int total = 0;
    for (std::string line; !(line = parent.readLine()).empty();) {
        std::istringstream command(line);
        std::string verb, uid, token;
        command >> verb;
        if (verb == "start") {
            command >> total;
            break;
        }
        int index = 0;
        command >> index >> uid >> token;
        indices.push_back(index);
        auto channel = connectFrom(port, playerAddress(index));
        players.push_back(std::make_unique<Player>(channel ? channel : connect(port), uid, token, load,
                                                   index % kDecodingEvery == 0));
    }
    const int n = int(players.size());
    waitUntil([&] { return load.ready.load() >= n; }, Clock::now() + 60s);
    parent.send("ready " + std::to_string(load.ready.load()));

    std::istringstream game(parent.readLine());
    std::string verb, gameID, lettersJson;
    int64_t startNs = 0;
    game >> verb >> startNs >> gameID;
    std::getline(game, lettersJson);
    const auto gameStart = atNs(startNs);
    waitUntil([&] { return load.sawGame.load() >= n; }, gameStart + 20s);
    for (auto& p : players)
        p->join(gameID);
    const auto letters = docs::fromJson(lettersJson);
    const auto words = wordsFor(letters && letters->map() ? *letters->map() : docs::Map{});
    // One word a second from every player, spread over the second, while the game runs.
    for (int second = 0; !words.empty() && Clock::now() < gameStart + std::chrono::seconds(kPlaySeconds - 1);
         ++second) {
        const auto from = gameStart + std::chrono::seconds(second);
        for (int i = 0; i < n; ++i) {
            const auto index = size_t(indices[size_t(i)]);
            std::this_thread::sleep_until(from + std::chrono::microseconds(int64_t(index) * 900'000 / total));
            players[size_t(i)]->submit(words[(index * 131 + size_t(second) * 7) % words.size()]);
        }
    }

    std::istringstream results(parent.readLine());
    int64_t deadlineNs = 0;
    results >> verb >> deadlineNs;
    waitUntil([&] { return load.sawResults.load() >= n && load.callsInFlight.load() == 0; },
              atNs(deadlineNs));
    std::string report;
    for (auto& p : players)
        report += "player " + std::to_string(p->sawGameAt()) + " " + std::to_string(p->sawResultsAt()) + " " +
                  (p->sawResultsAt() != 0 ? "-" : p->missing()) + "\n";
    const auto descriptors = std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                           std::filesystem::directory_iterator());
    report += "bytes " + std::to_string(load.replyBytes.load()) + " " +
              std::to_string(load.callsInFlight.load()) + " " + std::to_string(descriptors) + "\n";
    {
        std::lock_guard lock(load.mutex);
        for (const auto& [at, ms] : load.verdicts)
            report += "verdict " + std::to_string(at) + " " + std::to_string(ms) + "\n";
    }
    report += "end";
    parent.send(report);

    parent.readLine();
    for (auto& p : players)
        p->stop();
    // Calls still unanswered hold their players: the process ends without taking them apart.
    std::_Exit(0);
}

// The hostile clients: from each of their addresses, every stream the host lets it open (its own
// connection each, four per session) with every target a stream may hold, each a distinct query,
// plus the running game's document, whose results are large; they never read.
class Flood {
public:
    static constexpr int kSessions = 64; // per address
    static constexpr int kStreamsPerSession = 4;
    static constexpr int kTargetsPerStream = 100;

    // `tokens` holds kSessions for each address; the addresses are 127.0.2.1 and on.
    Flood(int port, const std::vector<std::string>& tokens, const std::string& gameID) {
        for (size_t s = 0; s < tokens.size(); ++s)
            for (int k = 0; k < kStreamsPerSession; ++k) {
                auto stream = std::make_unique<Stream>();
                stream->channel = connectFrom(port, 0x7f000201 + uint32_t(s / kSessions));
                if (!stream->channel)
                    continue;
                stream->context.AddMetadata(net::kSessionKey, tokens[s]);
                stream->io = pb::Documents::NewStub(stream->channel)->Listen(&stream->context);
                for (int t = 0; t < kTargetsPerStream; ++t) {
                    pb::ListenRequest r;
                    r.mutable_add()->set_target_id(uint64_t(t) + 1);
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

// ---- the game -----------------------------------------------------------------------------------

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// The most threads the host process has had, sampled while it runs.
class ThreadSampler {
public:
    explicit ThreadSampler(pid_t pid)
        : thread_([this, status = "/proc/" + std::to_string(pid) + "/status"] {
              std::unique_lock lock(mutex_);
              while (!stop_) {
                  max_ = std::max(max_, bench::statusField(status, "Threads:"));
                  wake_.wait_for(lock, 100ms, [this] { return stop_; });
              }
          }) {}
    ~ThreadSampler() { stop(); }
    long stop() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
        return max_;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    long max_ = 0;
    std::thread thread_;
};

struct Figures {
    std::string error;
    std::string backupWhileRunning; // with --backup-check: "ok" or the error
    size_t backupRecords = 0;       // the data directory's, once the host had stopped
    bool backupSame = false;        // the backup held those records, and no other
    int clients = 0;
    int loadProcesses = 0;
    size_t calls = 0;
    size_t callsFailed = 0;                    // failed or unanswered
    std::map<std::string, int> failures;       // by status
    std::map<std::string, int> resultsMissing; // players without results, by why
    double p50Ms = 0, p99Ms = 0, p99First15sMs = 0, p99After15sMs = 0;
    int clientsSawGame = 0, clientsSawResults = 0;
    std::optional<double> newGameLastClientMs, resultsLastClientMs; // none: a player never had it
    double resultsMedianClientMs = 0;                               // of the players that had them
    double resultsWrittenMs = 0;
    double bytesPerClient = 0;
    double hostRssMb = 0, hostPeakRssMb = 0, hostHeapBeforeMb = 0, hostHeapEndMb = 0;
    std::optional<double> hostHeapPeakMb; // sampled with --heap-peak only
    long hostThreadsMax = 0;
    double hostCpuS = 0, loadCpuS = 0;
    double loadPeakRssMb = 0; // of the largest load process
    long loadDescriptorsMax = 0;
    std::string loadAverageAtStart, loadAverageAtEnd;
    bool flooded = false;
    int floodAddresses = 0;
    size_t floodStreams = 0;
    double heapDuringFloodMb = 0, heapAfterFloodMb = 0;
    // A minute after the flood's end, or at that moment of an unflooded game.
    double heapMinuteAfterFloodMb = 0;
    // Another client's first listener result, asked in the flood's middle (or at that moment).
    double otherFirstResultMs = -1;
    // The repeated-filter flood: the verdicts submitted during it, the host's resident memory
    // before it and at most during it, and what the host answered it.
    bool repeatedFilter = false;
    double p99DuringAttackMs = 0, maxDuringAttackMs = 0, rssBeforeAttackMb = 0, rssDuringAttackMb = 0;
    bench::RepeatedFilterFlood::Answers attackAnswers;
};

// A new client from 127.0.0.1 with a session of its own: how long its first listener result takes
// for a query nobody watches yet; -1 when it never comes.
double firstResultMs(int port, const std::string& token) {
    grpc::ClientContext context;
    context.AddMetadata(net::kSessionKey, token);
    context.set_deadline(std::chrono::system_clock::now() + 30s);
    const int64_t start = nowNs();
    auto stream = pb::Documents::NewStub(connect(port))->Listen(&context);
    pb::ListenRequest add;
    add.mutable_add()->set_target_id(1);
    auto* q = add.mutable_add()->mutable_query();
    q->set_collection("lastonline");
    auto* f = q->add_equal();
    f->set_field("gameID");
    f->set_value(net::encode("newcomer-" + std::to_string(start)));
    pb::ListenResponse response;
    const bool served = stream->Write(add) && stream->Read(&response) && response.has_query();
    const double ms = double(nowNs() - start) / 1e6;
    context.TryCancel();
    return served ? ms : -1;
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

double heapMb(Child& host) {
    return double(std::stoull("0" + host.ask("heap"))) / (1 << 20);
}

// The sessions of the flood and of the newcomer, made before the game starts: each account is a
// synced write, and 192 of them in the game's first second would be measured as the flood's cost.
struct SideAccounts {
    std::vector<std::string> floodTokens;
    std::vector<std::string> attackTokens; // one per address of the repeated-filter flood
    std::string newcomer;
};

SideAccounts makeSideAccounts(Child& host, bool flooded, int floodAddresses, bool repeatedFilter) {
    SideAccounts side;
    if (flooded) {
        std::istringstream more(host.ask("accounts " + std::to_string(Flood::kSessions * floodAddresses)));
        for (std::string uid, token; more >> uid >> token;)
            side.floodTokens.push_back(token);
    }
    if (repeatedFilter) {
        std::istringstream more(host.ask("accounts " + std::to_string(floodAddresses)));
        for (std::string uid, token; more >> uid >> token;)
            side.attackTokens.push_back(token);
    }
    std::istringstream one(host.ask("accounts 1"));
    one >> side.newcomer >> side.newcomer;
    return side;
}

// From the 9th second of play to the 45th: the heap once the players have joined, the flood (when
// asked) from the 10th second to the 40th with the heap during and after it, and a newcomer's first
// listener result in the 25th second.
void sampleDuringPlay(Child& host, int port, const std::string& gameID, Clock::time_point gameStart,
                      const SideAccounts& side, Figures& f) {
    const bool flooded = f.flooded;
    const std::vector<std::string>& floodTokens = side.floodTokens;
    const std::string& newcomer = side.newcomer;
    std::unique_ptr<Flood> flood;
    std::thread flooding;
    std::unique_ptr<bench::RepeatedFilterFlood> repeated;
    const auto rssMb = [&host] {
        uint64_t listenBytes = 0;
        long rssKb = 0;
        std::istringstream(host.ask("stats")) >> listenBytes >> rssKb;
        return double(rssKb) / 1024;
    };
    for (int second = 9; second <= 45; ++second) {
        std::this_thread::sleep_until(gameStart + std::chrono::seconds(second));
        if (second == 9)
            f.hostHeapBeforeMb = f.heapDuringFloodMb = heapMb(host);
        if (second == 9 && f.repeatedFilter)
            f.rssBeforeAttackMb = f.rssDuringAttackMb = rssMb();
        if (second == 10 && flooded)
            flooding = std::thread([&] { flood = std::make_unique<Flood>(port, floodTokens, gameID); });
        if (second == 10 && f.repeatedFilter)
            repeated = std::make_unique<bench::RepeatedFilterFlood>(
                [port](uint32_t address) { return connectFrom(port, address); }, 0x7f000301,
                side.attackTokens, gameID);
        if (second == 25)
            f.otherFirstResultMs = firstResultMs(port, newcomer);
        if (!flooded && !f.repeatedFilter)
            break;
        if (second > 10 && second <= 40)
            f.heapDuringFloodMb = std::max(f.heapDuringFloodMb, heapMb(host));
        if (repeated && second > 10 && second <= 40)
            f.rssDuringAttackMb = std::max(f.rssDuringAttackMb, rssMb());
        if (second == 40 && repeated) {
            f.attackAnswers = repeated->stop();
            repeated.reset();
        }
        if (second == 40 && flooded) {
            flooding.join();
            f.floodStreams = flood->streams();
            flood.reset();
        }
        if (second == 45)
            f.heapAfterFloodMb = heapMb(host);
    }

    if (!flooded && !f.repeatedFilter) {
        std::this_thread::sleep_until(gameStart + 25s);
        f.otherFirstResultMs = firstResultMs(port, newcomer);
    }
}

// With the repeated-filter flood (--repeated-filter) in place of the listener flood.
bool gRepeatedFilter = false;

// With --backup-check, the host is backed up while it runs after the game's results, and the copy is
// compared record by record with the data directory once the host has stopped.
bool gBackupCheck = false;
// Whether the host samples its heap in use for host_heap_peak_mb (--heap-peak).
bool gHeapPeak = false;

// Every record of the data directory `dir` as a host opens it, by part and key, less each database's
// count of its own synced writes; nullopt with *error when it cannot be opened or read.
std::optional<std::map<std::string, std::string>> recordsOf(const std::string& dir, std::string* error) {
    backend::SystemClock clock;
    backend::HostOptions options;
    options.dataDir = dir;
    options.schedule = false;
    auto host = backend::Host::start(options, clock, error);
    if (!host)
        return std::nullopt;
    std::map<std::string, std::string> records;
    const bool read = backend::forEachRecord(
        host->snapshot(),
        [&](backend::BackupPart part, std::string_view key, std::string_view value) {
            if (key == backend::kSyncedCountKey)
                return true;
            records[(part == backend::BackupPart::Store ? "store " : "auth ") + std::string(key)] = value;
            return true;
        },
        error);
    host->stop();
    if (!read)
        return std::nullopt;
    return records;
}

// Compares the backup in `copy` with the data directory `dataDir`, once its host has stopped.
void compareBackup(const std::string& dataDir, const std::string& copy, Figures& f) {
    std::string error;
    const auto original = recordsOf(dataDir, &error);
    const auto backedUp = original ? recordsOf(copy, &error) : std::nullopt;
    if (!backedUp)
        f.backupWhileRunning = "error " + error;
    f.backupRecords = original ? original->size() : 0;
    f.backupSame = original && backedUp && *original == *backedUp;
    if (original && backedUp && !f.backupSame) {
        auto a = original->begin(), b = backedUp->begin();
        while (a != original->end() && b != backedUp->end() && *a == *b)
            ++a, ++b;
        f.backupWhileRunning = "differs from " + (a != original->end() ? a->first : "") + " / " +
                               (b != backedUp->end() ? b->first : "");
    }
}

Figures playGame(int clients, int loadProcesses, bool flooded, int floodAddresses) {
    Figures f;
    f.clients = clients;
    f.flooded = flooded;
    f.repeatedFilter = gRepeatedFilter;
    f.floodAddresses = flooded || f.repeatedFilter ? floodAddresses : 0;
    f.loadProcesses = std::max(loadProcesses, (clients + kClientsPerProcess - 1) / kClientsPerProcess);
    f.loadAverageAtStart = loadAverage();
    bench::TempDir dataDir("lexaro-bench-nethost");
    Child host = spawnSelf({std::string(kHostRole), dataDir.path(), std::to_string(clients)});
    const std::string portLine = host.readLine();
    const int port = std::atoi(portLine.c_str());
    if (port <= 0) {
        f.error = "the host did not start: " + portLine;
        host.kill();
        return f;
    }
    if (gHeapPeak)
        (void)host.ask("sample-heap");
    ThreadSampler threads(host.pid);
    std::vector<Child> load;
    const auto fail = [&](const std::string& error) {
        f.error = error;
        for (auto& process : load)
            process.kill();
        host.kill();
        return f;
    };
    for (int p = 0; p < f.loadProcesses; ++p)
        load.push_back(spawnSelf({std::string(kLoadRole), std::to_string(port)}));
    std::istringstream accounts(host.ask("accounts " + std::to_string(clients)));
    // Interleaved, so that each load process's submissions spread over the whole second.
    for (int i = 0; i < clients; ++i) {
        std::string uid, token;
        accounts >> uid >> token;
        load[size_t(i % f.loadProcesses)].send("player " + std::to_string(i) + " " +
                                               uid.append(" ").append(token));
    }
    for (auto& process : load)
        process.send("start " + std::to_string(clients));
    for (auto& process : load)
        if (process.readLine().rfind("ready", 0) != 0)
            return fail("a load process ended before its players were ready");

    const SideAccounts side = makeSideAccounts(host, flooded, floodAddresses, f.repeatedFilter);
    const int64_t gameAsked = nowNs();
    const auto gameStart = atNs(gameAsked);
    const std::string game = host.ask("game");
    std::istringstream gameFields(game);
    std::string gameID;
    gameFields >> gameID;
    for (auto& process : load)
        process.send("game " + std::to_string(gameAsked) + " " + game);

    sampleDuringPlay(host, port, gameID, gameStart, side, f);
    std::this_thread::sleep_until(gameStart + std::chrono::seconds(kPlaySeconds + 2));
    const int64_t dueAt = nowNs();
    host.ask("due");
    f.resultsWrittenMs = double(nowNs() - dueAt) / 1e6;
    const int64_t deadline = nowNs() + std::chrono::nanoseconds(kResultsWait).count();
    for (auto& process : load)
        process.send("results " + std::to_string(deadline));

    std::vector<double> verdicts, first15s, after15s, resultsAt, duringAttack;
    int64_t lastGameAt = 0, lastResultsAt = 0, replyBytes = 0;
    for (auto& process : load) {
        for (std::string line; (line = process.readLine()) != "end";) {
            if (line.empty())
                return fail("a load process ended before its report");
            std::istringstream fields(line);
            std::string kind;
            int64_t a = 0, b = 0;
            double ms = 0;
            fields >> kind;
            if (kind == "player") {
                std::string missing;
                fields >> a >> b >> std::ws;
                std::getline(fields, missing);
                if (b == 0)
                    ++f.resultsMissing[missing];
                f.clientsSawGame += a != 0;
                f.clientsSawResults += b != 0;
                if (b != 0)
                    resultsAt.push_back(double(b - dueAt) / 1e6);
                lastGameAt = std::max(lastGameAt, a);
                lastResultsAt = std::max(lastResultsAt, b);
            } else if (kind == "bytes") {
                long descriptors = 0;
                fields >> a >> b >> descriptors;
                f.loadDescriptorsMax = std::max(f.loadDescriptorsMax, descriptors);
                replyBytes += a;
                f.callsFailed += size_t(b);
                f.calls += size_t(b);
                if (b > 0)
                    f.failures["UNANSWERED"] += int(b);
            } else if (kind == "verdict") {
                fields >> a >> ms;
                ++f.calls;
                if (ms < 0) {
                    ++f.callsFailed;
                    ++f.failures[statusName(int(-ms))];
                    continue;
                }
                verdicts.push_back(ms);
                (atNs(a) < gameStart + 15s ? first15s : after15s).push_back(ms);
                if (f.repeatedFilter && atNs(a) >= gameStart + 10s && atNs(a) < gameStart + 40s)
                    duringAttack.push_back(ms);
            }
        }
    }
    if (f.clientsSawGame == clients)
        f.newGameLastClientMs = double(lastGameAt - gameAsked) / 1e6;
    if (f.clientsSawResults == clients)
        f.resultsLastClientMs = double(lastResultsAt - dueAt) / 1e6;
    f.resultsMedianClientMs = percentile(resultsAt, 0.5);
    f.p50Ms = percentile(verdicts, 0.5);
    f.p99Ms = percentile(verdicts, 0.99);
    f.p99First15sMs = percentile(first15s, 0.99);
    f.p99After15sMs = percentile(after15s, 0.99);
    f.p99DuringAttackMs = percentile(duringAttack, 0.99);
    f.maxDuringAttackMs = percentile(duringAttack, 1);

    // A minute after the flood's end at the 40th second.
    std::this_thread::sleep_until(gameStart + 100s);
    f.heapMinuteAfterFloodMb = heapMb(host);

    uint64_t listenBytes = 0;
    long rssKb = 0, peakKb = 0;
    uint64_t heapPeak = 0;
    std::istringstream(host.ask("stats")) >> listenBytes >> rssKb >> peakKb >> heapPeak;
    f.hostHeapEndMb = heapMb(host);
    if (gHeapPeak)
        f.hostHeapPeakMb = double(heapPeak) / (1 << 20);
    f.bytesPerClient = double(listenBytes + uint64_t(replyBytes)) / clients;
    f.hostRssMb = double(rssKb) / 1024;
    f.hostPeakRssMb = double(peakKb) / 1024;
    const bench::TempDir copy("lexaro-bench-nethost-backup");
    if (gBackupCheck)
        f.backupWhileRunning = host.ask("backup " + copy.path());
    for (auto& process : load) {
        process.send("quit");
        process.finish();
        f.loadCpuS += process.cpuSeconds();
        f.loadPeakRssMb = std::max(f.loadPeakRssMb, double(process.usage.ru_maxrss) / 1024);
    }
    host.send("quit");
    if (!host.finish())
        f.error = "the host did not end cleanly";
    f.hostCpuS = host.cpuSeconds();
    f.hostThreadsMax = threads.stop();
    f.loadAverageAtEnd = loadAverage();
    if (gBackupCheck && f.backupWhileRunning == "ok")
        compareBackup(dataDir.path(), copy.path(), f);
    return f;
}

std::string toJson(const Figures& f) {
    std::ostringstream out;
    out.setf(std::ios::fixed);
    out.precision(3);
    const auto optional = [](const std::optional<double>& v) {
        std::ostringstream s;
        s.setf(std::ios::fixed);
        s.precision(3);
        if (v)
            s << *v;
        else
            s << "null";
        return s.str();
    };
    out << "{\"clients\": " << f.clients << ", \"load_processes\": " << f.loadProcesses
        << ", \"calls\": " << f.calls << ", \"calls_failed\": " << f.callsFailed
        << ", \"calls_failed_by_status\": {";
    for (auto it = f.failures.begin(); it != f.failures.end(); ++it)
        out << (it == f.failures.begin() ? "" : ", ") << "\"" << it->first << "\": " << it->second;
    out << "}"
        << ", \"p50_ms\": " << f.p50Ms << ", \"p99_ms\": " << f.p99Ms
        << ", \"p99_first15s_ms\": " << f.p99First15sMs << ", \"p99_after15s_ms\": " << f.p99After15sMs
        << ", \"new_game_last_client_ms\": " << optional(f.newGameLastClientMs)
        << ", \"clients_saw_game\": " << f.clientsSawGame
        << ", \"results_written_ms\": " << f.resultsWrittenMs
        << ", \"results_last_client_ms\": " << optional(f.resultsLastClientMs)
        << ", \"results_median_client_ms\": " << f.resultsMedianClientMs
        << ", \"clients_saw_results\": " << f.clientsSawResults << ", \"results_missing\": {";
    for (auto it = f.resultsMissing.begin(); it != f.resultsMissing.end(); ++it)
        out << (it == f.resultsMissing.begin() ? "" : ", ") << "\"" << it->first << "\": " << it->second;
    out << "}"
        << ", \"bytes_per_client\": " << f.bytesPerClient << ", \"host_rss_mb\": " << f.hostRssMb
        << ", \"host_peak_rss_mb\": " << f.hostPeakRssMb
        << ", \"host_heap_before_mb\": " << f.hostHeapBeforeMb
        << ", \"host_heap_end_mb\": " << f.hostHeapEndMb
        << ", \"host_heap_peak_mb\": " << (f.hostHeapPeakMb ? std::to_string(*f.hostHeapPeakMb) : "null")
        << ", \"host_threads_max\": " << f.hostThreadsMax << ", \"host_cpu_s\": " << f.hostCpuS
        << ", \"load_cpu_s\": " << f.loadCpuS << ", \"load_peak_rss_mb\": " << f.loadPeakRssMb
        << ", \"load_descriptors_max\": " << f.loadDescriptorsMax << ", \"load_average_start\": \""
        << f.loadAverageAtStart << "\", \"load_average_end\": \"" << f.loadAverageAtEnd << "\"";
    out << ", \"other_first_result_ms\": " << f.otherFirstResultMs
        << ", \"heap_minute_after_flood_mb\": " << f.heapMinuteAfterFloodMb;
    if (f.flooded)
        out << ", \"flood_addresses\": " << f.floodAddresses << ", \"flood_streams\": " << f.floodStreams
            << ", \"heap_during_flood_mb\": " << f.heapDuringFloodMb
            << ", \"heap_after_flood_mb\": " << f.heapAfterFloodMb;
    if (gBackupCheck)
        out << ", \"backup_while_running\": \"" << f.backupWhileRunning
            << "\", \"backup_records\": " << f.backupRecords
            << ", \"backup_same_as_stopped_directory\": " << (f.backupSame ? "true" : "false");
    if (f.repeatedFilter) {
        const auto byStatus = [&out](const std::map<int, int>& counts) {
            out << "{";
            for (auto it = counts.begin(); it != counts.end(); ++it)
                out << (it == counts.begin() ? "" : ", ") << "\"" << statusName(it->first)
                    << "\": " << it->second;
            out << "}";
        };
        out << ", \"attack_addresses\": " << f.floodAddresses
            << ", \"verdict_p99_during_attack_ms\": " << f.p99DuringAttackMs
            << ", \"verdict_max_during_attack_ms\": " << f.maxDuringAttackMs
            << ", \"host_rss_before_attack_mb\": " << f.rssBeforeAttackMb
            << ", \"host_rss_during_attack_mb\": " << f.rssDuringAttackMb << ", \"attack_reads\": ";
        byStatus(f.attackAnswers.reads);
        out << ", \"attack_streams_ended\": ";
        byStatus(f.attackAnswers.streams);
        out << ", \"attack_targets_taken\": " << f.attackAnswers.targetsTaken
            << ", \"attack_targets_refused\": " << f.attackAnswers.targetsRefused;
    }
    if (!f.error.empty()) {
        std::string error = f.error;
        std::replace_if(
            error.begin(), error.end(), [](char c) { return c == '"' || c == '\\' || c < ' '; }, ' ');
        out << ", \"error\": \"" << error << "\"";
    }
    out << "}";
    return out.str();
}

int runListenerFill() {
    bench::TempDir dataDir("lexaro-bench-nethost");
    Child host = spawnSelf({std::string(kHostRole), dataDir.path(), "0"});
    const int port = std::atoi(host.readLine().c_str());
    if (port <= 0) {
        std::fprintf(stderr, "the host did not start\n");
        host.kill();
        return 1;
    }
    using bench::attacks::ListenerFill;
    const ListenerFill::Plan plan;
    std::istringstream accounts(host.ask("accounts " + std::to_string(ListenerFill::sessionsNeeded(plan))));
    std::vector<std::string> tokens;
    for (std::string uid, token; accounts >> uid >> token;)
        tokens.push_back(token);
    std::ostringstream out;
    {
        ListenerFill attack(plan, [port](uint32_t address) { return connectFrom(port, address); });
        const ListenerFill::Figures f = attack.run(tokens);
        uint64_t listenBytes = 0, rssKb = 0, peakKb = 0;
        std::istringstream(host.ask("stats")) >> listenBytes >> rssKb >> peakKb;
        out << "{\"fill_sessions\": " << f.fillSessions << ", \"fill_held\": " << f.fillHeld
            << ", \"fill_s\": " << f.fillSeconds << ", \"host_rss_mb\": " << double(rssKb) / 1024
            << ", \"newcomers\": [";
        for (size_t i = 0; i < f.newcomers.size(); ++i)
            out << (i ? ", " : "") << "{\"served\": " << f.newcomers[i].served
                << ", \"ms\": " << f.newcomers[i].ms << ", \"ended\": \"" << f.newcomers[i].ended << "\"}";
        out << "], \"load_average\": \"" << loadAverage() << "\"}";
    }
    host.send("quit");
    host.finish();
    std::printf("%s\n", out.str().c_str());
    return 0;
}

int gClients = kDefaultClients;
int gLoadProcesses = 0;
int gFloodAddresses = 1;

void BM_NetworkGame(benchmark::State& state) {
    for (auto _ : state) {
        const Figures f = playGame(gClients, gLoadProcesses, state.range(0) != 0, gFloodAddresses);
        if (!f.error.empty()) {
            state.SkipWithError(f.error.c_str());
            break;
        }
        state.counters["verdicts"] = double(f.calls - f.callsFailed);
        state.counters["verdict_failures"] = double(f.callsFailed);
        state.counters["verdict_median_ms"] = f.p50Ms; // goal <= 5
        state.counters["verdict_p99_ms"] = f.p99Ms;    // goal <= 50
        state.counters["verdict_p99_first15s_ms"] = f.p99First15sMs;
        state.counters["verdict_p99_after15s_ms"] = f.p99After15sMs;
        if (f.newGameLastClientMs)
            state.counters["new_game_fanout_ms"] = *f.newGameLastClientMs; // goal <= 200
        state.counters["players_saw_game"] = f.clientsSawGame;
        state.counters["results_written_ms"] = f.resultsWrittenMs; // the host's own part of the next figure
        if (f.resultsLastClientMs)
            state.counters["results_delivered_ms"] = *f.resultsLastClientMs; // goal <= 2000
        state.counters["players_saw_results"] = f.clientsSawResults;
        state.counters["bytes_per_player"] = f.bytesPerClient;
        state.counters["host_rss_mb"] = f.hostRssMb; // goal <= 500
        state.counters["host_peak_rss_mb"] = f.hostPeakRssMb;
        if (f.hostHeapPeakMb)
            state.counters["host_heap_peak_mb"] = *f.hostHeapPeakMb;
        state.counters["host_threads_max"] = double(f.hostThreadsMax); // goal <= 64
        state.counters["heap_before_mb"] = f.hostHeapBeforeMb;
        state.counters["host_cpu_s"] = f.hostCpuS;
        state.counters["load_cpu_s"] = f.loadCpuS;
        state.counters["other_first_result_ms"] = f.otherFirstResultMs; // goal <= 1000 in the flood
        state.counters["heap_minute_after_flood_mb"] = f.heapMinuteAfterFloodMb;
        if (f.repeatedFilter) {
            state.counters["verdict_p99_during_attack_ms"] = f.p99DuringAttackMs; // goal <= 300
            state.counters["verdict_max_during_attack_ms"] = f.maxDuringAttackMs; // goal <= 1000
            // Goal: within 300 of the resident memory before.
            state.counters["host_rss_during_attack_mb"] = f.rssDuringAttackMb;
            state.counters["host_rss_before_attack_mb"] = f.rssBeforeAttackMb;
        }
        if (f.flooded) {
            state.counters["flood_streams"] = double(f.floodStreams);
            // Goals against the unflooded run: at most 300 above its heap during the flood, within 50 of
            // it a minute after; the verdict p99 within 1.5 times its own.
            state.counters["heap_during_flood_mb"] = f.heapDuringFloodMb;
            state.counters["heap_after_flood_mb"] = f.heapAfterFloodMb;
        }
    }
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
    raiseOpenFileLimit();
    if (argc == 6 && argv[1] == kHostRole)
        runHost(argv[2], std::atoi(argv[3]), parentPipe(argv[4], argv[5]));
    if (argc == 5 && argv[1] == kLoadRole)
        runPlayers(std::atoi(argv[2]), parentPipe(argv[3], argv[4]));
    // A load process that has gone must not end this one while it writes to it.
    signal(SIGPIPE, SIG_IGN);

    bool json = false, flooded = false, listenerFill = false;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--json")
            json = true;
        else if (arg == "--flood")
            flooded = true;
        else if (arg == "--listener-fill")
            listenerFill = true;
        else if (arg == "--repeated-filter")
            gRepeatedFilter = true;
        else if (arg == "--backup-check")
            gBackupCheck = true;
        else if (arg == "--heap-peak")
            gHeapPeak = true;
        else if (arg == "--clients" && i + 1 < argc)
            gClients = std::atoi(argv[++i]);
        else if (arg == "--load-processes" && i + 1 < argc)
            gLoadProcesses = std::atoi(argv[++i]);
        else if (arg == "--flood-addresses" && i + 1 < argc)
            gFloodAddresses = std::atoi(argv[++i]);
        else if (arg == "--sign-in-flood")
            return attacks::signInFloodMain(argc, argv, connectFrom);
        else
            rest.push_back(argv[i]);
    }
    if (gClients < 1 || gFloodAddresses < 1 || gFloodAddresses > 250) {
        std::fprintf(stderr, "--clients needs a number of at least 1, --flood-addresses one from 1 to 250\n");
        return 2;
    }
    if (listenerFill)
        return runListenerFill();
    if (json) {
        const Figures f = playGame(gClients, gLoadProcesses, flooded, gFloodAddresses);
        std::printf("%s\n", toJson(f).c_str());
        return f.error.empty() ? 0 : 1;
    }
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data()))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
