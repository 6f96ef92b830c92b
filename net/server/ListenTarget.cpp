/*
 * Sits between the hub and the stream's sink for one target. subscribe() checks rights and
 * registers with the hub, send() forwards results until cancel(), and watching() records the hub
 * entry that is charged with the first result. cancelled_, under mutex_, settles races: a
 * subscription that completes after cancel() is undone at once.
 */
#include "net/server/ListenTarget.h"

#include "docmodel/Path.h"
#include "net/server/ReadRules.h"

#include <utility>

namespace net {

namespace pb = lexaro::net;

void ListenTarget::subscribe(ListenHub& hub, const backend::Store& store, const std::string& uid,
                             const lexaro::net::AddTarget& add) {
    if (cancelled())
        return;
    std::optional<std::string> refusal;
    if (add.has_query())
        refusal = queryRefusal(store, uid, add.query());
    else if (docs::isDocumentPath(add.document()))
        refusal = documentRefusal(store, uid, add.document());
    std::string error = refusal.value_or(std::string());
    // A refusal yields 0 without asking the hub; a failing hub also returns 0 and fills `error`.
    const uint64_t subscription = refusal ? 0 : hub.subscribe(add, shared_from_this(), &error);
    if (subscription == 0) {
        pb::ListenResponse r;
        r.set_error(error);
        // The error goes through this target's own send(), so it stops once the target is
        // cancelled.
        send(id_, std::make_shared<const std::string>(r.SerializeAsString()));
        return;
    }
    std::unique_lock lock(mutex_);
    if (!cancelled_) {
        subscription_ = subscription;
        return;
    }
    lock.unlock();
    hub.unsubscribe(subscription);
}

void ListenTarget::cancel(ListenHub& hub, const std::shared_ptr<std::atomic<size_t>>& waiting) {
    uint64_t subscription = 0;
    std::shared_ptr<const void> entry;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_)
            return;
        cancelled_ = true;
        subscription = std::exchange(subscription_, 0);
        entry = std::exchange(entry_, nullptr);
        if (std::exchange(charged_, false))
            budget_.releaseShared(entry.get(), false);
        budget_.removeTarget();
    }
    if (subscription == 0)
        return;
    // Counted before posting so that `waiting` covers the unsubscribe until it has run.
    ++*waiting;
    hub.post(address_, streamId_, [&hub, subscription, waiting] {
        hub.unsubscribe(subscription);
        --*waiting;
    });
}

void ListenTarget::watching(const std::shared_ptr<const void>& entry, int64_t bytes) {
    std::lock_guard lock(mutex_);
    if (cancelled_)
        return;
    entry_ = entry;
    entryBytes_ = bytes;
}

void ListenTarget::send(uint64_t target, ListenBody body) {
    std::lock_guard lock(mutex_);
    if (cancelled_)
        return;
    // Only the first result is charged; later ones count only in the sink's queue.
    if (firstBytes_ < 0) { // the first result, which the hub keeps for newcomers
        firstBytes_ = int64_t(body->size());
        chargeLocked();
    }
    stream_->send(target, std::move(body));
}

bool ListenTarget::cancelled() {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

void ListenTarget::chargeLocked() {
    if (!entry_)
        return; // an error, which counts as the stream queues it
    charged_ = true;
    // For example, an entry holding 1000 bytes with a 200-byte first result is charged 1200.
    budget_.holdShared(entry_.get(), entryBytes_ + firstBytes_, false);
}

} // namespace net
