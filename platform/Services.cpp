/*
 * A single function-local static, built on the first call and shared by every caller.
 */
#include "platform/Services.h"

namespace platform {

Services& services() {
    static Services instance;
    return instance;
}

} // namespace platform
