/*
 * Writes each debug line to stdout and flushes at once, then passes the line to an optional sink
 * held in a function-local static.
 */
#include "platform/Log.h"

#include <cstdio>

namespace platform {
namespace {
std::function<void(const QString&)>& sink() {
    static std::function<void(const QString&)> s;
    return s;
}
} // namespace

void debugLog(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    // An empty std::function tests false, so with no sink only stdout gets the line.
    if (sink())
        sink()(line);
}

void setDebugLogSink(std::function<void(const QString&)> s) {
    sink() = std::move(s);
}

} // namespace platform
