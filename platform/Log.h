#pragma once
// The one function through which the app writes its debug lines to standard output.

#include <QString>
#include <functional>

namespace platform {

void debugLog(const QString& line);
// Tests: also hand every line to `sink` (nullptr to stop).
void setDebugLogSink(std::function<void(const QString&)> sink);

} // namespace platform
