#pragma once
// Items waiting by key, served by turns among the keys, so that a key with many items waiting cannot
// hold up the others behind its own: each take serves the first key in turn with an item that may
// run now, which then goes to the back of the turns while it has more. Within a key, items leave in
// the order they came, except those the caller holds back. A key's items may themselves be a
// FairQueue, for turns among the keys of a key (streams of an address, addresses of a network).
// Not thread-safe: its owner's lock guards it.

#include <cstddef>
#include <deque>
#include <optional>
#include <unordered_map>
#include <utility>

namespace net {

// The items of one key, in the order they came.
template <class Item> class FairQueueItems {
public:
    using Taken = Item;

    void push(Item item) { items_.push_back(std::move(item)); }
    // The first item mayRun(item) lets run, taken off.
    template <class MayRun> std::optional<Item> take(MayRun&& mayRun) {
        for (auto it = items_.begin(); it != items_.end(); ++it) {
            if (!mayRun(std::as_const(*it)))
                continue;
            std::optional<Item> taken(std::move(*it));
            items_.erase(it);
            return taken;
        }
        return std::nullopt;
    }
    // Hands every item to each(item), leaving none.
    template <class Each> void drain(Each&& each) {
        for (auto& item : items_)
            each(std::move(item));
        items_.clear();
    }
    [[nodiscard]] size_t size() const { return items_.size(); }
    [[nodiscard]] bool empty() const { return items_.empty(); }

private:
    std::deque<Item> items_;
};

// Keys of type Key, each holding a Slot: a FairQueueItems, or a FairQueue for a second level of keys.
template <class Key, class Slot> class FairQueueBy {
public:
    using Taken = typename Slot::Taken;

    // Queues an item under `key`, and under the keys of the level below when `rest` names them
    // (last, the item); a key with nothing waiting joins the back of the turns.
    template <class... Rest> void push(const Key& key, Rest&&... rest) {
        auto [slot, fresh] = slots_.try_emplace(key);
        if (fresh)
            turns_.push_back(key);
        slot->second.push(std::forward<Rest>(rest)...);
        ++size_;
    }

    // The next item by the turns that mayRun(item) lets run, taken off; nothing when none may.
    template <class MayRun> std::optional<Taken> take(MayRun&& mayRun) {
        for (auto turn = turns_.begin(); turn != turns_.end(); ++turn) {
            auto slot = slots_.find(*turn);
            std::optional<Taken> taken = slot->second.take(mayRun);
            if (!taken)
                continue;
            --size_;
            Key key = std::move(*turn);
            turns_.erase(turn);
            if (slot->second.empty())
                slots_.erase(slot);
            else
                turns_.push_back(std::move(key)); // to the back while it has more
            return taken;
        }
        return std::nullopt;
    }
    std::optional<Taken> take() {
        return take([](const Taken&) { return true; });
    }

    // Hands every item to each(item), leaving none.
    template <class Each> void drain(Each&& each) {
        for (auto& [key, slot] : slots_)
            slot.drain(each);
        slots_.clear();
        turns_.clear();
        size_ = 0;
    }

    [[nodiscard]] size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    // Keys with an item waiting, and the items waiting under `key`.
    [[nodiscard]] size_t keys() const { return slots_.size(); }
    [[nodiscard]] size_t sizeOf(const Key& key) const {
        auto slot = slots_.find(key);
        return slot == slots_.end() ? 0 : slot->second.size();
    }

private:
    std::unordered_map<Key, Slot> slots_; // only keys with an item waiting
    std::deque<Key> turns_;               // the keys of slots_, the next first
    size_t size_ = 0;
};

// Items by one key.
template <class Key, class Item> using FairQueue = FairQueueBy<Key, FairQueueItems<Item>>;

} // namespace net
