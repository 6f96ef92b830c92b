#include "net/server/MailRelay.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace net {

namespace fs = std::filesystem;

namespace {

// Runs the command with `message` as its standard input; true when it exits with 0.
bool runWithInput(const std::string& command, const fs::path& message) {
    const int input = ::open(message.c_str(), O_RDONLY | O_CLOEXEC);
    if (input < 0)
        return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(input, STDIN_FILENO);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(input);
    if (child < 0)
        return false;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

MailRelay::MailRelay(std::string outbox, std::string command)
    : outbox_(std::move(outbox)), command_(std::move(command)) {
    thread_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            lock.unlock();
            deliverPending();
            lock.lock();
            wake_.wait_for(lock, std::chrono::seconds(3), [this] { return stopping_; });
        }
    });
}

MailRelay::~MailRelay() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void MailRelay::deliverPending() {
    std::error_code ec;
    const fs::path sent = fs::path(outbox_) / "sent";
    for (const auto& entry : fs::directory_iterator(outbox_, ec)) {
        // Messages still being written end in .part; only finished ones end in .txt.
        if (!entry.is_regular_file(ec) || entry.path().extension() != ".txt")
            continue;
        if (!runWithInput(command_, entry.path())) {
            std::fprintf(stderr, "lexaro-host: the mail command failed for %s\n",
                         entry.path().filename().c_str());
            continue;
        }
        fs::create_directories(sent, ec);
        fs::rename(entry.path(), sent / entry.path().filename(), ec);
    }
}

} // namespace net
