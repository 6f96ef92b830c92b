#pragma once
// Hands the host's outgoing mails to a mail command: every few seconds each finished message in
// the outbox goes to `/bin/sh -c COMMAND` on its standard input (for example "/usr/sbin/sendmail -t",
// which reads the recipient from the message's To: line) and, once the command succeeds, moves to
// outbox/sent. A failed message is tried again on the next round.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace net {

class MailRelay {
public:
    MailRelay(std::string outbox, std::string command);
    ~MailRelay();
    MailRelay(const MailRelay&) = delete;
    MailRelay& operator=(const MailRelay&) = delete;

    // Delivers what is in the outbox now; the relay's thread calls it every few seconds.
    void deliverPending();

private:
    const std::string outbox_;
    const std::string command_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace net
