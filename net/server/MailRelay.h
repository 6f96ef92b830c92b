#pragma once
// Hands the host's outgoing mails to a mail command: every few seconds each finished message in
// the outbox goes to `/bin/sh -c COMMAND lexaro-mail RECIPIENT` on its standard input, so that the
// command can take the one recipient as "$1" (for example `/usr/sbin/sendmail -i -- "$1"`) or read
// it from the message's To: line (`/usr/sbin/sendmail -t`); once the command succeeds the message
// moves to outbox/sent. A failed message, or a sent one that cannot be moved there, is tried again
// after a pause that doubles with each failure, up to kMaxPause, and the failures are summed in one
// log line a minute.

#include "backend/base/Clock.h"
#include "backend/base/Log.h"
#include "backend/base/Worker.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace net {

class MailRelay {
public:
    static constexpr std::chrono::seconds kFirstPause{10};
    // Short of a mail link's hour, so that a mail command mended in time still delivers it.
    static constexpr std::chrono::minutes kMaxPause{15};

    // Without a clock, the relay keeps time on the system clock.
    MailRelay(std::string outbox, std::string command, const backend::Log& log,
              backend::Clock* clock = nullptr);
    ~MailRelay();
    MailRelay(const MailRelay&) = delete;
    MailRelay& operator=(const MailRelay&) = delete;

    // Delivers the messages of the outbox that are due now; the relay's thread calls it every few
    // seconds.
    void deliverPending();

private:
    struct Retry {
        int failures = 0;
        backend::TimePoint next;
    };
    // The failures since the last line, if any, in one line; and a line when mail flows again.
    void summarizeLocked(backend::TimePoint now, bool force);

    const std::string outbox_;
    const std::string command_;
    const backend::Log& log_;
    backend::SystemClock systemClock_;
    backend::Clock& clock_;
    std::mutex mutex_;                               // one round at a time
    std::unordered_map<std::string, Retry> retries_; // by message file name, only those waiting
    uint64_t failed_ = 0;                            // since the last line
    uint64_t unmoved_ = 0;                           // sent but not moved, since the last line
    uint64_t sentSinceFailure_ = 0;
    bool failing_ = false; // the last line said the command fails
    std::string lastFailure_;
    std::string lastUnmoved_;
    backend::TimePoint lastLine_;
    std::atomic<bool> stopping_ = false;
    backend::Worker worker_{"lx-mail"};
};

} // namespace net
