/*
 * Implements held refusals and reading turns, each class under its one mutex, and runs every
 * callback only after that lock is let go, so a callback may call back in. hold counts each answer
 * under its key and in an id-ordered map. Release by id, the due sweep and stop all take it out
 * through takeLocked, which keeps the per-key count in step. ReadingTurns counts the reads of each
 * key and queues starts past the bound.
 */
#include "net/server/HeldRefusals.h"

#include <vector>

namespace net {

void HeldRefusals::hold(const std::string& key, std::function<void()> answer, std::atomic<uint64_t>* id) {
    {
        std::lock_guard lock(mutex_);
        // Created here for a new key; erased below when nothing was held under it, so refused keys
        // leave no zero counts.
        size_t& ofKey = byKey_[key];
        if (!stopped_ && ofKey < perKey_ && held_.size() < total_) {
            ++ofKey;
            const uint64_t held = nextId_++;
            held_.emplace(held, Held{key, Clock::now() + pause_, std::move(answer)});
            if (id)
                *id = held;
            return;
        }
        if (ofKey == 0)
            byKey_.erase(key);
    }
    if (id)
        *id = 0;
    // Refused, full or stopped: answered on the caller's thread, after the lock is let go.
    answer();
}

std::function<void()> HeldRefusals::takeLocked(std::map<uint64_t, Held>::iterator it) {
    auto ofKey = byKey_.find(it->second.key);
    if (--ofKey->second == 0)
        byKey_.erase(ofKey);
    std::function<void()> answer = std::move(it->second.answer);
    held_.erase(it);
    return answer;
}

void HeldRefusals::release(uint64_t id) {
    std::function<void()> answer;
    {
        std::lock_guard lock(mutex_);
        auto it = held_.find(id);
        if (it == held_.end())
            return;
        answer = takeLocked(it);
    }
    answer();
}

void HeldRefusals::release(bool stopping) {
    std::vector<std::function<void()>> due;
    {
        std::lock_guard lock(mutex_);
        stopped_ = stopped_ || stopping;
        // Example with a one-second pause: ids 1 and 2 held at 0 s and 0.5 s; a sweep at 1.2 s
        // takes id 1 and stops at id 2, due at 1.5 s.
        const Clock::time_point now = Clock::now();
        // Ids grow with the time they were held at, and every pause is the same.
        while (!held_.empty() && (stopping || held_.begin()->second.due <= now))
            due.push_back(takeLocked(held_.begin()));
    }
    for (auto& answer : due)
        answer();
}

size_t HeldRefusals::held() const {
    std::lock_guard lock(mutex_);
    return held_.size();
}

} // namespace net

namespace net {

ReadingTurns::Entry ReadingTurns::enter(const std::string& key, std::function<void()> start, uint64_t* id) {
    {
        std::lock_guard lock(mutex_);
        Key& k = keys_[key];
        if (k.reading >= reading_) {
            if (k.waiting.size() >= waiting_)
                return Entry::Full;
            *id = nextId_++;
            k.waiting.emplace_back(*id, std::move(start));
            return Entry::Waiting;
        }
        ++k.reading;
    }
    start();
    return Entry::Started;
}

void ReadingTurns::leave(const std::string& key) {
    std::function<void()> next;
    {
        std::lock_guard lock(mutex_);
        auto it = keys_.find(key);
        if (it == keys_.end())
            return;
        Key& k = it->second;
        // With a waiter, the reading count stays as it is, because the ended read's turn passes to
        // it rather than being freed.
        if (k.waiting.empty()) {
            if (--k.reading == 0)
                keys_.erase(it);
            return;
        }
        // The read that ended hands its turn to the next one.
        next = std::move(k.waiting.front().second);
        k.waiting.pop_front();
    }
    next();
}

bool ReadingTurns::drop(const std::string& key, uint64_t id) {
    std::lock_guard lock(mutex_);
    auto it = keys_.find(key);
    if (it == keys_.end())
        return false;
    // Ids are unique, so at most one waiter goes; the key stays, as a read of it is still going.
    return std::erase_if(it->second.waiting, [id](const auto& w) { return w.first == id; }) > 0;
}

} // namespace net
