#include "backend/base/Worker.h"

#include <pthread.h>

namespace backend {

void nameThisThread(const std::string& name) {
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

} // namespace backend
