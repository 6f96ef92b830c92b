#pragma once
// A shared mutex that lets a waiting writer in: once a writer waits, readers that come after it
// wait behind it, so that readers coming one after another cannot keep it out (std::shared_mutex,
// on glibc, lets them). When it is done, the readers and the next writer that waited go on in the
// order the system wakes them, so readers are not kept out by writers either.
//
// Two gates: a writer passes the first and shuts it behind itself, then waits at the second for
// the readers inside to leave.

#include <climits>
#include <condition_variable>
#include <mutex>

namespace backend::storeimpl {

class WriterFirstMutex {
public:
    void lock() {
        std::unique_lock lock(mutex_);
        entry_.wait(lock, [this] { return !(state_ & kWriter); });
        state_ |= kWriter;
        readersOut_.wait(lock, [this] { return (state_ & kReaders) == 0; });
    }

    bool try_lock() {
        std::lock_guard lock(mutex_);
        if (state_ != 0)
            return false;
        state_ = kWriter;
        return true;
    }

    void unlock() {
        {
            std::lock_guard lock(mutex_);
            state_ = 0;
        }
        entry_.notify_all();
    }

    void lock_shared() {
        std::unique_lock lock(mutex_);
        entry_.wait(lock, [this] { return roomForReader(); });
        ++state_;
    }

    bool try_lock_shared() {
        std::lock_guard lock(mutex_);
        if (!roomForReader())
            return false;
        ++state_;
        return true;
    }

    void unlock_shared() {
        std::lock_guard lock(mutex_);
        const unsigned readers = (state_ & kReaders) - 1;
        state_ = (state_ & kWriter) | readers;
        if (state_ & kWriter) {
            if (readers == 0)
                readersOut_.notify_one();
        } else if (readers == kReaders - 1) {
            entry_.notify_one(); // a reader waited for room
        }
    }

private:
    static constexpr unsigned kWriter = 1U << (sizeof(unsigned) * CHAR_BIT - 1);
    static constexpr unsigned kReaders = ~kWriter;

    [[nodiscard]] bool roomForReader() const {
        return !(state_ & kWriter) && (state_ & kReaders) != kReaders;
    }

    std::mutex mutex_;
    std::condition_variable entry_;      // the first gate: closed while a writer waits or writes
    std::condition_variable readersOut_; // the second: the writer waits here for the readers inside
    unsigned state_ = 0;                 // kWriter: a writer is past the first gate; the rest: readers in
};

} // namespace backend::storeimpl
