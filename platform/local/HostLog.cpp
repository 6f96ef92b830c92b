/*
 * Defines the three logging categories and a sink that sends each host line to one of them by
 * topic, printed without quotes.
 */
#include "platform/local/HostLog.h"

#include "backend/base/Log.h"

Q_LOGGING_CATEGORY(lcHost, "lexaro.host")
Q_LOGGING_CATEGORY(lcStore, "lexaro.store")
Q_LOGGING_CATEGORY(lcNet, "lexaro.net")

namespace platform {

std::function<void(backend::LogTopic, backend::LogLevel, const std::string&)> hostLogSink() {
    return [](backend::LogTopic topic, backend::LogLevel level, const std::string& line) {
        // Store and Net have their own categories; any other topic falls to lexaro.host.
        const QLoggingCategory& category = topic == backend::LogTopic::Store ? lcStore()
                                           : topic == backend::LogTopic::Net ? lcNet()
                                                                             : lcHost();
        const QString text = QString::fromStdString(line);
        // Only Warning is logged as a warning; every other level goes out as info.
        if (level == backend::LogLevel::Warning)
            qCWarning(category).noquote() << text;
        else
            qCInfo(category).noquote() << text;
    };
}

} // namespace platform
