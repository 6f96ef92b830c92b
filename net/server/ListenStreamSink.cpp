/*
 * Queues the hub's results from any thread and writes them to the stream one at a time. send()
 * adds to queue_ and starts pump() when nothing is running. written() continues after each
 * completed write, and resume() continues after a large write's turn is granted. Everything is
 * guarded by mutex_: busy_ means a write, the finish or a turn wait is under way, and finishing_
 * makes pump() end the stream with status_. Each body stays held in the budget from send() until
 * its write completes or the queue is cleared.
 */
#include "net/server/ListenStreamSink.h"

namespace net {

namespace {

const grpc::Status kTooFarBehind(grpc::StatusCode::RESOURCE_EXHAUSTED,
                                 "The listener stream fell too far behind; connect again.");

// Past this much of its own queue, a stream of a session, address or host over its bound of bytes
// held is ended: one that keeps up holds little, whatever the others do.
size_t behindFrom(size_t queueBound) {
    // For example, a queue bound of 8 MiB makes the session, address and host bounds matter past 1
    // MiB queued.
    return queueBound / 8;
}

} // namespace

grpc::Status ListenStreamSink::exhausted(const std::string& message) {
    return {grpc::StatusCode::RESOURCE_EXHAUSTED, message};
}

void ListenStreamSink::setBudget(ListenBudget budget) {
    std::lock_guard lock(mutex_);
    budget_ = std::move(budget);
}

void ListenStreamSink::send(uint64_t target, ListenBody body) {
    std::unique_lock lock(mutex_);
    if (finishing_)
        return;
    queuedBytes_ += body->size();
    counters_.queued.fetch_add(body->size(), std::memory_order_relaxed);
    budget_.holdShared(body.get(), int64_t(body->size()));
    queue_.emplace_back(target, std::move(body));
    // Past its own bound the stream ends whatever the budget says; between an eighth of the bound
    // and the bound it ends only when the budget reports a bound passed.
    if (queuedBytes_ > queueBound_) {
        finishing_ = true;
        status_ = kTooFarBehind;
        clearLocked();
    } else if (queuedBytes_ > behindFrom(queueBound_)) {
        if (auto over = budget_.overBytes()) {
            finishing_ = true;
            status_ = exhausted(*over);
            clearLocked();
        }
    }
    // A running write will pump from written(). A sink waiting for a turn has no completion
    // coming, so a finish must pump here itself.
    if (busy_ && !(finishing_ && waitingTurn_))
        return;
    waitingTurn_ = false;
    busy_ = true;
    pump(lock);
}

void ListenStreamSink::written(bool ok) {
    std::unique_lock lock(mutex_);
    // The place a large write held is given back only once that write completes; leave() may pass
    // the turn to another sink.
    if (const uint64_t ticket = std::exchange(ticket_, 0)) {
        lock.unlock(); // the next turn may go to another stream, which locks its own sink
        largeWrites_.leave(ticket);
        lock.lock();
    }
    if (writing_)
        budget_.releaseShared(std::exchange(writing_, nullptr).get());
    // After a failed write nothing more is written; pump() goes straight to finishWith().
    if (!ok) {
        finishing_ = true;
        clearLocked();
    }
    pump(lock);
}

bool ListenStreamSink::resume(uint64_t ticket) {
    std::unique_lock lock(mutex_);
    if (!waitingTurn_)
        return false; // finished while it waited
    waitingTurn_ = false;
    ticket_ = ticket;
    pump(lock);
    return true;
}

void ListenStreamSink::release() {
    std::unique_lock lock(mutex_);
    finishing_ = true;
    waitingTurn_ = false;
    clearLocked();
    if (writing_)
        budget_.releaseShared(std::exchange(writing_, nullptr).get());
    if (const uint64_t ticket = std::exchange(ticket_, 0)) {
        lock.unlock();
        largeWrites_.leave(ticket);
    }
}

void ListenStreamSink::finish(grpc::Status status) {
    std::unique_lock lock(mutex_);
    if (finishing_)
        return;
    finishing_ = true;
    status_ = std::move(status);
    clearLocked();
    // A pending write's written() will reach pump(), which then finishes.
    if (busy_ && !waitingTurn_)
        return;
    waitingTurn_ = false;
    busy_ = true;
    pump(lock);
}

void ListenStreamSink::clearLocked() {
    counters_.queued.fetch_sub(queuedBytes_, std::memory_order_relaxed);
    queuedBytes_ = 0;
    for (const auto& [target, body] : queue_)
        budget_.releaseShared(body.get());
    // Swapping with an empty deque frees its memory, which clear() would keep.
    std::deque<std::pair<uint64_t, ListenBody>>().swap(queue_);
}

void ListenStreamSink::pump(std::unique_lock<std::mutex>& lock) {
    if (finishing_) {
        lock.unlock();
        stream_->finishWith(status_);
        return;
    }
    if (queue_.empty()) {
        busy_ = false;
        return;
    }
    // A nonzero ticket_ means the turn was already granted through resume(). If enter() returns 0,
    // the sink waits with busy_ still set.
    if (const size_t size = queue_.front().second->size(); size >= largeWrite_ && ticket_ == 0) {
        ticket_ = largeWrites_.enter(size, weak_from_this());
        if (ticket_ == 0) {
            waitingTurn_ = true;
            return;
        }
    }
    auto [target, body] = std::move(queue_.front());
    queue_.pop_front();
    queuedBytes_ -= body->size();
    counters_.queued.fetch_sub(body->size(), std::memory_order_relaxed);
    writing_ = body; // counted until its write completes
    // The target id (field 1, a varint) in front of the shared body, which is not copied.
    char prefix[11] = {0x08};
    size_t length = 1;
    for (uint64_t v = target;; v >>= 7) {
        prefix[length++] = char((v & 0x7f) | (v >= 0x80 ? 0x80 : 0));
        if (v < 0x80)
            break;
    }
    // The slice's destroy callback deletes this heap copy of the pointer when gRPC drops the
    // slice, keeping the body alive without copying it.
    auto* held = new ListenBody(std::move(body));
    grpc::Slice slices[] = {
        grpc::Slice(prefix, length),
        grpc::Slice(
            const_cast<char*>((*held)->data()), (*held)->size(),
            [](void* p) { delete static_cast<ListenBody*>(p); }, held),
    };
    current_ = grpc::ByteBuffer(slices, 2);
    counters_.messages.fetch_add(1, std::memory_order_relaxed);
    counters_.bytes.fetch_add(current_.Length(), std::memory_order_relaxed);
    // Unlocked before startWrite because its completion calls written(), which takes the lock.
    lock.unlock();
    stream_->startWrite(&current_);
}

} // namespace net
