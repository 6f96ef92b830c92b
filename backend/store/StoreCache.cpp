#include "backend/store/StoreCache.h"

#include <algorithm>
#include <iterator>

namespace backend::storeimpl {
namespace {

// What glibc's malloc adds to an allocation: its header and the rounding.
constexpr size_t kAllocationOverhead = 16;
// A shared list or map: its container beside the two counts.
constexpr size_t kSharedBlockBytes = 2 * sizeof(long) + kAllocationOverhead;

size_t textBytes(const std::string& text) {
    return text.capacity() > 15 ? text.capacity() + 1 + kAllocationOverhead : 0;
}

} // namespace

// Heap memory held by a decoded value (allocation headers included). A list or map shared with other
// values counts for its share: documents written from one another share what they have in common.
// Static, as in the unnamed namespace it would hide the overload for maps it calls.
static size_t heapBytes(const docs::Value& value) {
    if (const std::string* text = value.text())
        return textBytes(*text);
    size_t bytes = value.bytesMemo();
    if (bytes == 0) {
        if (const docs::List* list = value.list()) {
            bytes = kSharedBlockBytes + sizeof(docs::List) + list->capacity() * sizeof(docs::Value) +
                    kAllocationOverhead;
            for (const docs::Value& item : *list)
                bytes += heapBytes(item);
        } else if (const docs::Map* map = value.map()) {
            bytes = kSharedBlockBytes + sizeof(docs::Map) + heapBytes(*map);
        } else {
            return 0;
        }
        if (const std::string* json = value.jsonMemo())
            bytes += sizeof(std::string) + kAllocationOverhead + textBytes(*json);
        value.setBytesMemo(bytes);
    }
    return bytes / size_t(std::max(1L, value.owners()));
}

size_t heapBytes(const docs::Map& map) {
    // A tree node: three links and a colour beside the key and value.
    constexpr size_t kNodeBytes = 4 * sizeof(void*) + sizeof(docs::Map::value_type) + kAllocationOverhead;
    size_t bytes = 0;
    for (const auto& [key, value] : map)
        bytes += kNodeBytes + textBytes(key) + heapBytes(value);
    return bytes;
}

bool DocumentCache::find(const std::string& path, DocPtr* doc) {
    std::lock_guard lock(mutex_);
    auto it = index_.find(path);
    if (it == index_.end())
        return false;
    lru_.splice(lru_.end(), lru_, it->second);
    *doc = it->second->doc;
    return true;
}

void DocumentCache::put(const std::string& path, DocPtr doc) {
    const size_t bytes = doc ? heapBytes(*doc) : 0;
    put(path, std::move(doc), bytes);
}

void DocumentCache::refresh(const std::string& path, DocPtr doc, std::optional<size_t> bytes) {
    {
        std::lock_guard lock(mutex_);
        if (!index_.count(path))
            return;
    }
    if (!bytes)
        bytes = doc ? heapBytes(*doc) : 0;
    put(path, std::move(doc), *bytes);
}

size_t DocumentCache::charged() {
    std::lock_guard lock(mutex_);
    return used_;
}

void DocumentCache::put(const std::string& path, DocPtr doc, size_t bytes) {
    std::vector<DocPtr> released; // freed after the lock, as is what `doc` then holds
    std::lock_guard lock(mutex_);
    putLocked(path, doc, bytes, released);
}

void DocumentCache::putLocked(const std::string& path, DocPtr& doc, size_t bytes,
                              std::vector<DocPtr>& released) {
    // The entry itself: its list node, index slot and path.
    bytes += 2 * sizeof(Entry) + textBytes(path) + 4 * kAllocationOverhead;
    const bool fits = bytes <= budget_ / 4; // one huge document must not empty the cache
    if (auto it = index_.find(path); it != index_.end()) {
        auto entry = it->second;
        used_ -= entry->bytes;
        std::swap(entry->doc, doc);
        if (!fits) {
            released.push_back(std::move(entry->doc));
            index_.erase(it);
            lru_.erase(entry);
            return;
        }
        entry->bytes = bytes;
        lru_.splice(lru_.end(), lru_, entry);
    } else if (fits) {
        lru_.push_back({path, std::move(doc), bytes});
        index_.emplace(lru_.back().path, std::prev(lru_.end()));
    } else {
        return;
    }
    used_ += bytes;
    while (used_ > budget_ && !lru_.empty()) {
        used_ -= lru_.front().bytes;
        released.push_back(std::move(lru_.front().doc));
        index_.erase(lru_.front().path);
        lru_.pop_front();
    }
}

} // namespace backend::storeimpl
