/*
 * Routes log lines. A Log with its own sink calls it; otherwise it uses the process-wide sink, or
 * a standard-error sink when none is set. The process sink lives in a shared_ptr that is copied
 * under processSinkMutex and called outside the lock. That lets setProcessLogSink replace it while
 * another thread still writes through the old one.
 */
#include "backend/base/Log.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace backend {

std::string counted(size_t n, const std::string& noun) {
    // counted(0, "game") gives "0 games"; only exactly 1 drops the "s".
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

const char* logTopicName(LogTopic topic) {
    switch (topic) {
    case LogTopic::Host:
        return "host";
    case LogTopic::Store:
        return "store";
    case LogTopic::Net:
        return "net";
    case LogTopic::Mail:
        return "mail";
    }
    // Reached only for a value that is none of the enumerators.
    return "host";
}

LogSink standardErrorLog(std::string prefix) {
    return [prefix = std::move(prefix)](LogTopic topic, LogLevel level, const std::string& line) {
        // One write per line, so that lines of several threads do not interleave.
        const std::string text = prefix + ": [" + logTopicName(topic) + "] " +
                                 (level == LogLevel::Warning ? "warning: " : "") + line + "\n";
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    };
}

namespace {

std::mutex processSinkMutex;
std::shared_ptr<const LogSink> processSink;

} // namespace

void setProcessLogSink(LogSink sink) {
    auto shared = std::make_shared<const LogSink>(std::move(sink));
    std::lock_guard lock(processSinkMutex);
    processSink = std::move(shared);
}

void Log::write(LogTopic topic, LogLevel level, const std::string& line) const {
    if (sink_) {
        sink_(topic, level, line);
        return;
    }
    std::shared_ptr<const LogSink> sink;
    {
        std::lock_guard lock(processSinkMutex);
        sink = processSink;
    }
    // An empty sink passed to setProcessLogSink also falls through to the standard-error sink.
    if (sink && *sink) {
        (*sink)(topic, level, line);
        return;
    }
    // Built once, on first use, as a function-local static.
    static const LogSink fallback = standardErrorLog("Lexaro host");
    fallback(topic, level, line);
}

} // namespace backend
