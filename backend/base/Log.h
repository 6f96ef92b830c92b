#pragma once
// The host's log: one line per event, handed to whoever runs the host (lexaro-host writes them to
// standard error, the app to its logging categories). No line carries a password, a token or a
// mail address.

#include <functional>
#include <string>

namespace backend {

enum class LogTopic { Host, Store, Net, Mail };
enum class LogLevel { Info, Warning };
using LogSink = std::function<void(LogTopic, LogLevel, const std::string& line)>;

class Log {
public:
    // Without a sink, lines go to the process's sink (setProcessLogSink).
    explicit Log(LogSink sink = {}) : sink_(std::move(sink)) {}
    void info(LogTopic topic, const std::string& line) const { write(topic, LogLevel::Info, line); }
    void warning(LogTopic topic, const std::string& line) const { write(topic, LogLevel::Warning, line); }

private:
    void write(LogTopic topic, LogLevel level, const std::string& line) const;
    LogSink sink_;
};

// Where the lines of a Log without a sink go, for the parts that have no host's log at hand;
// standard error with the prefix "Lexaro host" until set.
void setProcessLogSink(LogSink sink);

// "1 player", "2 players": `n` and the noun, in the plural unless n is 1.
[[nodiscard]] std::string counted(size_t n, const std::string& noun);
// "host", "store", "net" or "mail".
[[nodiscard]] const char* logTopicName(LogTopic topic);
// A sink writing "<prefix>: [<topic>] <line>" to standard error, "warning: " before a warning's line.
[[nodiscard]] LogSink standardErrorLog(std::string prefix);

} // namespace backend
