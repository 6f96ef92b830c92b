/*
 * Holds the process-wide host status, and each setter emits changed only when it really alters a
 * value.
 */
#include "platform/HostStatus.h"

namespace platform {

HostStatus& HostStatus::instance() {
    static HostStatus* const status = new HostStatus; // lives until the process ends
    return *status;
}

void HostStatus::setHost(const QString& host) {
    // An equal value returns early, so listeners are not woken without a change.
    if (host_ == host)
        return;
    host_ = host;
    emit changed();
}

void HostStatus::setConnected(bool connected) {
    if (connected_ == connected)
        return;
    connected_ = connected;
    emit changed();
}

void HostStatus::setSignInProblem(const QString& problem) {
    if (signInProblem_ == problem)
        return;
    signInProblem_ = problem;
    emit changed();
}

} // namespace platform
