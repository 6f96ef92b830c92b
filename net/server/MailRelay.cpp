#include "net/server/MailRelay.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace net {

namespace fs = std::filesystem;

namespace {

constexpr auto kRound = std::chrono::seconds(3);
constexpr auto kLinePeriod = std::chrono::minutes(1);
constexpr auto kCommandTime = std::chrono::seconds(120);

// The address of the message's To: line; empty when it has none.
std::string recipientOf(const fs::path& message) {
    std::ifstream in(message);
    std::string line;
    while (std::getline(in, line) && !line.empty()) {
        if (line.rfind("To: ", 0) == 0)
            return line.substr(4);
    }
    return {};
}

// Runs the command with `message` as its standard input and its recipient as "$1". Empty when it
// exits with 0, else what went wrong. posix_spawn starts the shell without copying the host. A
// command that hangs is killed after kCommandTime, or at once when the host stops.
std::string runWithInput(const std::string& command, const fs::path& message,
                         const std::atomic<bool>& stopping) {
    const int input = ::open(message.c_str(), O_RDONLY | O_CLOEXEC);
    if (input < 0)
        return std::string("cannot read the message: ") + std::strerror(errno);
    const std::string recipient = recipientOf(message);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    // The host blocks its stop signals for sigwait and may ignore SIGPIPE: the command gets neither.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // A group of its own, so that a hung command is killed with whatever it started.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    const char* argv[] = {"sh", "-c", command.c_str(), "lexaro-mail", recipient.c_str(), nullptr};
    pid_t child = 0;
    const int spawned =
        ::posix_spawn(&child, "/bin/sh", &actions, &attributes, const_cast<char**>(argv), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input);
    if (spawned != 0)
        return std::string("cannot run /bin/sh: ") + std::strerror(spawned);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + kCommandTime;
    for (;;) {
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child)
            break;
        if (ended < 0 && errno != EINTR)
            return std::string("cannot wait for the command: ") + std::strerror(errno);
        if (stopping || std::chrono::steady_clock::now() >= deadline) {
            ::kill(-child, SIGKILL);
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return stopping ? "stopped with the host"
                            : "no answer in " + std::to_string(kCommandTime.count()) + " s";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status) == 0 ? std::string() : "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "ended by signal " + std::to_string(WTERMSIG(status));
    return "ended abnormally";
}

} // namespace

MailRelay::MailRelay(std::string outbox, std::string command, const backend::Log& log, backend::Clock* clock)
    : outbox_(std::move(outbox)), command_(std::move(command)), log_(log),
      clock_(clock ? *clock : systemClock_), lastLine_(clock_.now() - kLinePeriod) {
    // Paced by the relay's clock, which tests move by hand, rather than by the worker's pause.
    worker_.post([this] {
        while (!stopping_) {
            deliverPending();
            clock_.waitUntil(clock_.now() + kRound, [this] { return stopping_.load(); });
        }
    });
}

MailRelay::~MailRelay() {
    stopping_ = true;
    clock_.wake();
    worker_.stop();
    std::lock_guard lock(mutex_);
    summarizeLocked(clock_.now(), true);
}

void MailRelay::deliverPending() {
    std::lock_guard lock(mutex_);
    const backend::TimePoint now = clock_.now();
    std::error_code ec;
    const fs::path sent = fs::path(outbox_) / "sent";
    std::unordered_map<std::string, Retry> waiting;
    for (const auto& entry : fs::directory_iterator(outbox_, ec)) {
        if (stopping_)
            break;
        // Messages still being written end in .part; only finished ones end in .txt.
        if (!entry.is_regular_file(ec) || entry.path().extension() != ".txt")
            continue;
        const std::string name = entry.path().filename().string();
        Retry retry;
        if (auto it = retries_.find(name); it != retries_.end())
            retry = it->second;
        if (retry.failures > 0 && now < retry.next) {
            waiting.emplace(name, retry);
            continue;
        }
        if (std::string failure = runWithInput(command_, entry.path(), stopping_); !failure.empty()) {
            ++failed_;
            lastFailure_ = std::move(failure);
        } else {
            fs::create_directories(sent, ec);
            fs::rename(entry.path(), sent / name, ec);
            if (!ec) {
                ++sentSinceFailure_;
                continue;
            }
            // A mail left in the outbox is sent again: as often as a failed one, not every round.
            ++unmoved_;
            lastUnmoved_ = ec.message();
        }
        const auto pause = std::min<std::chrono::seconds>(
            kFirstPause * (int64_t(1) << std::min(retry.failures, 16)), kMaxPause);
        waiting.emplace(name, Retry{retry.failures + 1, now + pause});
    }
    // Only the messages still waiting are remembered: the map is as large as the outbox.
    retries_ = std::move(waiting);
    summarizeLocked(now, false);
}

void MailRelay::summarizeLocked(backend::TimePoint now, bool force) {
    if (failed_ + unmoved_ > 0 && (force || now - lastLine_ >= kLinePeriod)) {
        std::string line;
        if (failed_ > 0)
            line = "the mail command failed " + backend::counted(failed_, "time") +
                   " (the latest: " + lastFailure_ + "), ";
        if (unmoved_ > 0)
            line += backend::counted(unmoved_, "sent mail") + " could not be moved to " + outbox_ +
                    "/sent (the latest: " + lastUnmoved_ + ") and will be sent again, ";
        log_.warning(backend::LogTopic::Mail,
                     line + backend::counted(retries_.size(), "mail") +
                         " waiting; each is tried again after a longer pause, up to " +
                         std::to_string(kMaxPause.count()) + " minutes");
        failed_ = 0;
        unmoved_ = 0;
        sentSinceFailure_ = 0;
        failing_ = true;
        lastLine_ = now;
    } else if (failing_ && failed_ + unmoved_ == 0 && sentSinceFailure_ > 0) {
        log_.info(backend::LogTopic::Mail,
                  "the mail command works again: " + backend::counted(sentSinceFailure_, "mail") + " sent");
        sentSinceFailure_ = 0;
        failing_ = false;
        lastLine_ = now;
    }
}

} // namespace net
