#pragma once
// The options file: where the host keeps its data, the word list and WordNet, the IP-lookup URL,
// the password-hashing cost, how long a session may go unused and the app's constants. The built-in file is
// qrc:/resources/backend-options.json; `--options PATH` replaces it. Keys missing from a file keep
// the built-in values; an unknown key, a value of the wrong type or a missing word list is an error.

#include "platform/AppConstants.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace platform {

// The password-hashing cost (scrypt's N, r and p) the embedded host's accounts use.
struct PasswordHashCost {
    uint64_t n = uint64_t(1) << 17;
    uint32_t r = 8;
    uint32_t p = 1;
};

struct Options {
    QString dataDir; // absolute; empty in the file means $XDG_DATA_HOME/lexaro
    QString wordListPath = QStringLiteral("/usr/share/dict/american-english");
    QString wordNetDir = QStringLiteral("/usr/share/wordnet");
    QString geoIpUrl;   // empty: answered from the system locale, nothing leaves the machine
    QString host;       // "name:port" of a network game host; empty: the embedded host
    QString hostCaFile; // PEM certificates the host's certificate must chain to; empty: plain text (loopback
                        // only)
    PasswordHashCost scrypt;
    static constexpr int defaultSessionIdleDays = 30;
    int sessionIdleDays = defaultSessionIdleDays; // the embedded host ends sessions unused this long
    AppConstants constants;
    bool repairStore = false; // `--repair-store`: repair the data directory instead of starting
};

inline const QString kBuiltInOptionsFile = QStringLiteral(":/resources/backend-options.json");

// The options in `json`; nullopt with a one-line reason in *error. Relative paths are taken from
// the current directory.
[[nodiscard]] std::optional<Options> parseOptions(const QByteArray& json, QString* error);
[[nodiscard]] std::optional<Options> loadOptions(const QString& path, QString* error);
// The options named by `--options PATH` among the program's arguments, or the built-in ones, with
// what the other arguments ask for (`--host NAME:PORT` overrides the file's "host").
[[nodiscard]] std::optional<Options> loadOptionsFromArguments(const QStringList& arguments, QString* error);
// The usage text when the arguments ask for `--help`, or an empty text.
[[nodiscard]] QString helpFromArguments(const QStringList& arguments);
// The link given with `--open-link URL`, or an empty text.
[[nodiscard]] QString openLinkFromArguments(const QStringList& arguments);

} // namespace platform
