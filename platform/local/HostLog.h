#pragma once
// The embedded host's lines, through the app's logging categories: lexaro.host for the schedule
// and games, lexaro.store for the documents and accounts, lexaro.net for the network.

#include <QLoggingCategory>
#include <functional>
#include <string>

namespace backend {
enum class LogTopic;
enum class LogLevel;
} // namespace backend

Q_DECLARE_LOGGING_CATEGORY(lcHost)
Q_DECLARE_LOGGING_CATEGORY(lcStore)
Q_DECLARE_LOGGING_CATEGORY(lcNet)

namespace platform {

// The sink the app gives its host: info lines at the info level, warnings at the warning level.
[[nodiscard]] std::function<void(backend::LogTopic, backend::LogLevel, const std::string&)> hostLogSink();

} // namespace platform
