/*
 * Non-template helpers of the worker header: naming the calling thread and aborting on
 * self-destruction.
 */
#include "backend/base/Worker.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>

namespace backend {

void nameThisThread(const std::string& name) {
    // Cut to the system's 15-byte name limit.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

void destroyedOnItsOwnThread(const std::string& name) {
    std::fprintf(stderr, "lexaro: the worker %s was destroyed from one of its own threads\n", name.c_str());
    std::fflush(stderr);
    std::abort();
}

} // namespace backend
