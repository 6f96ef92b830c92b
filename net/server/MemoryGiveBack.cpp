#include "net/server/MemoryGiveBack.h"

#include <malloc.h>

namespace net {

void MemoryGiveBack::request() {
    // One trim waits at most: later requests are served by it.
    if (wanted_.exchange(true))
        return;
    worker_.post([this] {
        wanted_ = false;
        malloc_trim(0);
        ++trims_;
        // Requests in the interval wait for its end and are served by one trim.
        worker_.pause(kInterval);
    });
}

int MemoryGiveBack::trims() const {
    return trims_.load();
}

} // namespace net
