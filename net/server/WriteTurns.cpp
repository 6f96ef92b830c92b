/*
 * Admits writes against a shared byte budget, first come first served. enter gives a ticket at
 * once only when nobody is queued and the bytes fit; otherwise it queues the waiter weakly. leave
 * and expire return a turn's bytes, and handOn resumes queued waiters from the front. It stops at
 * the first waiter that does not fit, so later smaller writes never overtake it.
 */
#include "net/server/WriteTurns.h"

namespace net {

uint64_t WriteTurns::take(size_t bytes, Clock::time_point now) {
    // free_ may go below zero because fits admits any size when nothing is held: with a budget of
    // 100, a 150-byte write leaves -50 until it ends.
    free_ -= int64_t(bytes);
    const uint64_t ticket = nextTicket_++;
    held_.emplace(ticket, Turn{now, bytes});
    return ticket;
}

uint64_t WriteTurns::enter(size_t bytes, std::weak_ptr<Waiter> waiter, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    // Checking waiting_ first keeps the order: a small write that would fit still queues behind an
    // earlier one.
    if (waiting_.empty() && fits(bytes))
        return take(bytes, now);
    waiting_.push_back({std::move(waiter), bytes});
    return 0;
}

void WriteTurns::leave(uint64_t ticket) {
    std::unique_lock lock(mutex_);
    const auto turn = held_.find(ticket);
    if (turn == held_.end())
        return;
    free_ += int64_t(turn->second.bytes);
    held_.erase(turn);
    handOn(lock, Clock::now());
}

void WriteTurns::expire(Clock::time_point now) {
    std::unique_lock lock(mutex_);
    bool expired = false;
    // held_ is ordered by rising ticket, so the scan meets earlier turns first and stops at the
    // first one still within longest_.
    while (!held_.empty() && now - held_.begin()->second.since >= longest_) {
        free_ += int64_t(held_.begin()->second.bytes);
        held_.erase(held_.begin());
        expired = true;
    }
    if (expired)
        handOn(lock, now);
}

void WriteTurns::handOn(std::unique_lock<std::mutex>& lock, Clock::time_point now) {
    while (!waiting_.empty() && fits(waiting_.front().bytes)) {
        const Waiting next = std::move(waiting_.front());
        waiting_.pop_front();
        const std::shared_ptr<Waiter> waiter = next.waiter.lock();
        if (!waiter)
            continue;
        const uint64_t ticket = take(next.bytes, now);
        // The waiter starts its write under its own lock, which may be held by a stream that is
        // entering here.
        lock.unlock();
        const bool took = waiter->resume(ticket);
        lock.lock();
        if (took)
            continue;
        // A waiter that declined gives its bytes back here, unless leave or expire already ended
        // the ticket while the lock was released.
        if (const auto turn = held_.find(ticket); turn != held_.end()) {
            free_ += int64_t(turn->second.bytes);
            held_.erase(turn);
        }
    }
}

} // namespace net
