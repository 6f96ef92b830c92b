#pragma once
// The store's cache of decoded documents, and the heap memory a decoded document holds, which is
// what the cache's budget counts.

#include "docmodel/Value.h"

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace backend::storeimpl {

using DocPtr = std::shared_ptr<const docs::Map>; // null: the document does not exist

// Heap memory held by a decoded document (allocation headers included), which the cache budget counts.
[[nodiscard]] size_t heapBytes(const docs::Map& map);

// Decoded documents kept for later reads, least recently used first out once the budget is spent.
// Knows missing documents too, so repeated checks for one cost no disk read.
class DocumentCache {
public:
    explicit DocumentCache(size_t budgetBytes) : budget_(budgetBytes) {}

    // True when the path is cached; *doc is then its document (null when missing).
    bool find(const std::string& path, DocPtr* doc);

    void put(const std::string& path, DocPtr doc);

    // A write keeps a cached copy current; documents nobody read stay out. `bytes` is the
    // document's heapBytes when already worked out.
    void refresh(const std::string& path, DocPtr doc, std::optional<size_t> bytes);

    // The memory the cache counts itself as holding, which its budget bounds.
    [[nodiscard]] size_t charged();

private:
    void put(const std::string& path, DocPtr doc, size_t bytes);

    struct Entry {
        std::string path;
        DocPtr doc;
        size_t bytes;
    };

    // Takes `doc` in; what it replaces or evicts is left in `doc` and `released`, to be freed by the
    // caller outside the lock.
    void putLocked(const std::string& path, DocPtr& doc, size_t bytes, std::vector<DocPtr>& released);

    std::mutex mutex_;
    std::list<Entry> lru_;
    std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
    size_t used_ = 0;
    const size_t budget_;
};

} // namespace backend::storeimpl
