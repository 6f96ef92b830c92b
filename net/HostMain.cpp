// lexaro-host: the game host served over the network to many players.
//   lexaro-host --listen ADDRESS:PORT --data-dir DIR [--tls-cert PEM --tls-key PEM]
//               [--word-list FILE] [--wordnet-dir DIR] [--mail-command COMMAND]
//               [--session-idle-days DAYS] [--accept-missing-synced] [--trusted-networks CIDR,...]
//               [--anonymous-per-address N] [--streams-per-address N] [--failed-sign-ins-per-address N]
//               [--password-checks-per-address N] [--mails-per-address N]
//               [--listeners-per-address N] [--calls-per-address N]
//   lexaro-host --rebuild-statistics --data-dir DIR [--word-list FILE]
//   lexaro-host --backup BACKUP-DIR --data-dir DIR [--word-list FILE]
//   lexaro-host --repair-store --data-dir DIR
//   lexaro-host --version
// Start-up failures print one line and exit with code 2, every check done before the data is
// opened. SIGINT or SIGTERM stop it cleanly.
// --rebuild-statistics recounts every player's statistics from their stored games and exits.
// --backup copies the documents and accounts into a new data directory, through the running host
// when one serves DIR, else from DIR itself.
// --repair-store keeps a copy of damaged databases and rebuilds what can be read of them.

#include "backend/Host.h"
#include "backend/base/Parallel.h"
#include "backend/results/Results.h"
#include "net/Wire.h"
#include "net/server/Activity.h"
#include "net/server/AdminServer.h"
#include "net/server/MailRelay.h"
#include "net/server/NetServer.h"

#include <grpc/support/log.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kUsage =
    "usage: lexaro-host --listen ADDRESS:PORT --data-dir DIR [--tls-cert PEM --tls-key PEM] "
    "[--word-list FILE] [--wordnet-dir DIR] [--mail-command COMMAND] [--session-idle-days DAYS]\n"
    "                   [--accept-missing-synced] [--trusted-networks CIDR,...] [--anonymous-per-address N]\n"
    "                   [--streams-per-address N] [--failed-sign-ins-per-address N] "
    "[--password-checks-per-address N] [--mails-per-address N]\n"
    "                   [--listeners-per-address N] [--calls-per-address N]\n"
    "       lexaro-host --rebuild-statistics --data-dir DIR [--word-list FILE]\n"
    "       lexaro-host --backup BACKUP-DIR --data-dir DIR [--word-list FILE]\n"
    "       lexaro-host --repair-store --data-dir DIR\n"
    "       lexaro-host --version";

// Options without a value.
constexpr const char* kFlags[] = {"--repair-store", "--accept-missing-synced"};

// The host's log, for gRPC's own lines as well.
const backend::LogSink& hostLog() {
    static const backend::LogSink sink = backend::standardErrorLog("lexaro-host");
    return sink;
}

void grpcLog(gpr_log_func_args* args) {
    if (net::Activity::takeGrpcLine(args->message))
        return;
    hostLog()(backend::LogTopic::Net,
              args->severity == GPR_LOG_SEVERITY_ERROR ? backend::LogLevel::Warning : backend::LogLevel::Info,
              std::string("grpc: ") + args->message);
}

int fail(const std::string& reason) {
    std::fprintf(stderr, "lexaro-host: %s\n", reason.c_str());
    return 2;
}

// The whole number in `text`, when it is one from `least` to `most`.
std::optional<int> wholeNumber(const std::string& text, int least, int most) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < least || value > most)
        return std::nullopt;
    return value;
}

// The per-address limits an operator may set, each with the option that sets it.
struct LimitOption {
    const char* name;
    int net::ServerOptions::*value;
};
const LimitOption kLimitOptions[] = {
    {"--anonymous-per-address", &net::ServerOptions::anonymousSignInsPerWindow},
    {"--streams-per-address", &net::ServerOptions::streamsPerAddress},
    {"--failed-sign-ins-per-address", &net::ServerOptions::failedSignInsPerWindow},
    {"--password-checks-per-address", &net::ServerOptions::passwordChecksPerAddressPerWindow},
    {"--mails-per-address", &net::ServerOptions::mailsPerAddressPerWindow},
};
constexpr int kMostPerAddress = 1'000'000;

// The comma-separated items of `text`, without empty ones.
std::vector<std::string> commaList(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        if (comma > start)
            items.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return items;
}

// "a, b, c": how the started line names a list.
std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

// The per-address limits and trusted networks of the arguments into `options`; false with a
// one-line reason.
bool readLimits(std::map<std::string, std::string>& values, net::ServerOptions* options, std::string* error) {
    for (const LimitOption& limit : kLimitOptions) {
        std::string& text = values[limit.name];
        if (text.empty())
            continue;
        const std::optional<int> value = wholeNumber(text, 1, kMostPerAddress);
        if (!value) {
            *error = std::string(limit.name) + " must be a whole number from 1 to " +
                     std::to_string(kMostPerAddress) + ", not \"" + text + "\"";
            return false;
        }
        options->*limit.value = *value;
    }
    options->trustedNetworks = commaList(values["--trusted-networks"]);
    return true;
}

// The user other than this one who owns the data directory `dataDir`, by name; empty when it is this
// user's or does not exist. Opening the databases writes to them, and files of this user there would
// lock the owner's host out.
std::string otherOwner(const std::string& dataDir) {
    struct stat info {};
    if (::stat(dataDir.c_str(), &info) != 0 || info.st_uid == ::geteuid())
        return {};
    const passwd* user = ::getpwuid(info.st_uid);
    return user ? std::string("the user ") + user->pw_name : "user id " + std::to_string(info.st_uid);
}

// The refusal of `command`, which writes the data directory, when another user owns it; empty when not.
std::string refusedForOwner(const std::string& dataDir, const std::string& command) {
    const std::string owner = otherOwner(dataDir);
    return owner.empty() ? std::string()
                         : "the data directory " + dataDir + " belongs to " + owner + ": run " + command +
                               " as that user, so that the files it writes stay theirs";
}

// The maintenance run: the host opens its data as it does to serve (one copy at a time, damaged data
// refused), without its schedule, and every player's statistics are recounted.
int rebuildStatistics(const backend::HostOptions& options) {
    if (std::string refusal = refusedForOwner(options.dataDir, "--rebuild-statistics"); !refusal.empty())
        return fail(refusal);
    backend::SystemClock clock;
    std::string error;
    auto host = backend::Host::start(options, clock, &error);
    if (!host)
        return fail("cannot open the data directory: " + error);
    const auto rebuilt = backend::ResultsWriter(host->store()).rebuildAllStatistics(clock.now());
    std::printf("lexaro-host: rebuilt the statistics of %zu players; %zu disagreed with the running totals "
                "and were mended\n",
                rebuilt.players, rebuilt.mended);
    host->stop();
    return 0;
}

// The backup run: through the host serving the data directory when there is one, else from the
// directory itself, opened as a host opens it (one copy at a time, damaged data refused).
int backup(const backend::HostOptions& options, const std::string& target) {
    std::string error;
    if (!backend::backupTargetOutside(options.dataDir, target, &error))
        return fail(error);
    auto writer = backend::BackupWriter::create(target, &error);
    if (!writer)
        return fail(error);
    const char* source = "the running host";
    switch (net::backupRunningHost(net::adminSocketPath(options.dataDir), *writer, &error)) {
    case net::RemoteBackup::Failed:
        return fail(error);
    case net::RemoteBackup::Written:
        break;
    case net::RemoteBackup::NoHost: {
        if (const std::string owner = otherOwner(options.dataDir); !owner.empty())
            return fail("no host runs on " + options.dataDir + ", which belongs to " + owner +
                        ": run the backup as that user");
        backend::SystemClock clock;
        auto host = backend::Host::start(options, clock, &error);
        if (!host)
            return fail("cannot open the data directory: " + error);
        const backend::HostSnapshot snapshot = host->snapshot();
        if (!backend::forEachRecord(
                snapshot,
                [&](backend::BackupPart part, std::string_view key, std::string_view value) {
                    return writer->add(part, key, value, &error);
                },
                &error) ||
            !writer->finish(&error))
            return fail(error);
        source = options.dataDir.c_str();
        break;
    }
    }
    std::printf("lexaro-host: backed up %zu document records and %zu account records from %s to %s\n",
                writer->records(backend::BackupPart::Store), writer->records(backend::BackupPart::Auth),
                source, target.c_str());
    return 0;
}

const char* signalName(int signal) {
    return signal == SIGTERM ? "SIGTERM" : signal == SIGINT ? "SIGINT" : "a signal";
}

using Arguments = std::map<std::string, std::string>;

// The options given, or nullopt with *status when the arguments end the run (help, version, a mistake).
std::optional<Arguments> parseArguments(int argc, char* argv[], bool* rebuild, int* status) {
    Arguments values = {
        {"--listen", ""},
        {"--data-dir", ""},
        {"--tls-cert", ""},
        {"--tls-key", ""},
        {"--word-list", ""},
        {"--wordnet-dir", "/usr/share/wordnet"},
        {"--mail-command", ""},
        {"--session-idle-days", std::to_string(backend::kDefaultSessionIdleDays)},
        {"--backup", ""},
        {"--trusted-networks", ""},
        {"--listeners-per-address", std::to_string(net::ServerOptions{}.targetsPerAddress)},
        {"--calls-per-address", std::to_string(int(net::ServerOptions{}.callsPerAddressPerSecond))},
    };
    for (const LimitOption& limit : kLimitOptions)
        values[limit.name] = "";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("%s\n", kUsage);
            *status = 0;
            return std::nullopt;
        }
        if (arg == "--version") {
            std::printf("lexaro-host %s, protocol %u\n", net::kReleaseVersion, net::kProtocolVersion);
            *status = 0;
            return std::nullopt;
        }
        if (arg == "--rebuild-statistics") {
            *rebuild = true;
            continue;
        }
        if (std::find(std::begin(kFlags), std::end(kFlags), arg) != std::end(kFlags)) {
            values[arg] = "yes";
            continue;
        }
        auto it = values.find(arg);
        if (it == values.end()) {
            *status = fail("unknown argument \"" + arg + "\"; " + kUsage);
            return std::nullopt;
        }
        if (i + 1 >= argc) {
            *status = fail(arg + " needs a value");
            return std::nullopt;
        }
        it->second = argv[++i];
    }
    return values;
}

// How the data directory's refusals name this program's own options.
backend::DataDirectoryOptions directoryOptions(Arguments& values) {
    backend::DataDirectoryOptions options;
    options.repairCommand = "lexaro-host --repair-store --data-dir " + values["--data-dir"];
    options.acceptOption = "starting once with --accept-missing-synced";
    options.acceptMissingSynced = !values["--accept-missing-synced"].empty();
    return options;
}

// Keeps a copy of the damaged databases and rebuilds what can be read of them.
int repairStore(Arguments& values) {
    if (values["--data-dir"].empty() || !values["--listen"].empty() || !values["--backup"].empty())
        return fail(kUsage);
    if (std::string refusal = refusedForOwner(values["--data-dir"], "--repair-store"); !refusal.empty())
        return fail(refusal);
    std::string error;
    const auto report = backend::repairDataDirectory(values["--data-dir"], &error);
    if (!report)
        return fail(error);
    std::fputs(report->c_str(), stdout);
    return 0;
}

// Rebuilds the statistics or writes a backup of a stopped host's data directory.
int maintain(Arguments& values, bool rebuild) {
    if (values["--data-dir"].empty() || !values["--listen"].empty())
        return fail(kUsage);
    backend::HostOptions options;
    options.dataDir = values["--data-dir"];
    options.directory = directoryOptions(values);
    options.wordListPath = values["--word-list"];
    options.schedule = false;
    if (!rebuild)
        return backup(options, values["--backup"]);
    options.wordNetDir = values["--wordnet-dir"];
    return rebuildStatistics(options);
}

// Serves games on the given address until SIGINT or SIGTERM.
int serve(Arguments& values) {
    if (values["--listen"].empty() || values["--data-dir"].empty())
        return fail(kUsage);
    const std::optional<int> idleDays = wholeNumber(
        values["--session-idle-days"], backend::kMinSessionIdleDays, backend::kMaxSessionIdleDays);
    if (!idleDays)
        return fail("--session-idle-days must be a whole number of days from " +
                    std::to_string(backend::kMinSessionIdleDays) + " to " +
                    std::to_string(backend::kMaxSessionIdleDays) + ", not \"" +
                    values["--session-idle-days"] + "\"");

    // Signals are taken by sigwait below: block them before any thread starts.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    net::ServerOptions serverOptions;
    serverOptions.listen = values["--listen"];
    serverOptions.tlsCertFile = values["--tls-cert"];
    serverOptions.tlsKeyFile = values["--tls-key"];
    const std::string adminSocket = net::adminSocketPath(values["--data-dir"]);
    // Listener targets, and function calls a second (with ten seconds' worth at once), for the
    // players behind one address.
    for (const char* option : {"--listeners-per-address", "--calls-per-address"})
        if (!wholeNumber(values[option], 1, kMostPerAddress))
            return fail(std::string(option) + " must be a whole number from 1 to " +
                        std::to_string(kMostPerAddress) + ", not \"" + values[option] + "\"");
    serverOptions.targetsPerAddress =
        size_t(*wholeNumber(values["--listeners-per-address"], 1, kMostPerAddress));
    serverOptions.callsPerAddressPerSecond = *wholeNumber(values["--calls-per-address"], 1, kMostPerAddress);
    serverOptions.callBurstPerAddress = 10 * *wholeNumber(values["--calls-per-address"], 1, kMostPerAddress);
    // Checked before the host opens its data, so a refused start changes nothing on disk.
    std::string error;
    if (!readLimits(values, &serverOptions, &error))
        return fail(error);
    if (!net::checkTransport(serverOptions, &error) || !net::checkPortFree(serverOptions, &error) ||
        !net::checkAdminSocket(adminSocket, &error))
        return fail(error);

    backend::HostOptions hostOptions;
    hostOptions.dataDir = values["--data-dir"];
    hostOptions.directory = directoryOptions(values);
    hostOptions.wordListPath = values["--word-list"];
    hostOptions.wordNetDir = values["--wordnet-dir"];
    hostOptions.sessionIdleDays = *idleDays;
    hostOptions.log = hostLog();
    backend::SystemClock clock;
    auto host = backend::Host::start(hostOptions, clock, &error);
    if (!host)
        return fail("cannot start the game host: " + error);
    auto server = net::NetServer::start(*host, serverOptions, &error);
    if (!server)
        return fail(error);
    auto admin = net::AdminServer::start(*host, adminSocket, &error);
    if (!admin)
        return fail(error);
    std::unique_ptr<net::MailRelay> relay;
    if (!values["--mail-command"].empty())
        relay = std::make_unique<net::MailRelay>(values["--data-dir"] + "/outbox", values["--mail-command"],
                                                 host->log());
    const std::string address = serverOptions.listen.substr(0, serverOptions.listen.rfind(':'));
    host->log().info(backend::LogTopic::Host,
                     std::string("started: version " LEXARO_VERSION ", listening on ") + address + ":" +
                         std::to_string(server->port()) +
                         (serverOptions.tlsCertFile.empty() ? " (plain text, loopback only)" : " (TLS)") +
                         ", data directory " + hostOptions.dataDir + ", " +
                         std::to_string(std::thread::hardware_concurrency()) + " cores, results written on " +
                         std::to_string(backend::batchThreads()) + " threads" +
                         (serverOptions.trustedNetworks.empty()
                              ? std::string()
                              : ", trusted networks " + joined(serverOptions.trustedNetworks)));

    int signal = 0;
    sigwait(&stopSignals, &signal);
    host->log().info(backend::LogTopic::Host, std::string(signalName(signal)) + ": stopping");
    relay.reset();
    admin->shutdown();
    server->shutdown();
    host->stop();
    host->log().info(backend::LogTopic::Host, "stopped");
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    // Accounts, sessions and mails are the host's alone from their first byte, not only after a clean stop.
    umask(077);
    backend::setProcessLogSink(hostLog());
    bool rebuild = false;
    int status = 0;
    std::optional<Arguments> values = parseArguments(argc, argv, &rebuild, &status);
    if (!values)
        return status;
    gpr_set_log_function(grpcLog);
    if (!(*values)["--repair-store"].empty())
        return repairStore(*values);
    if (rebuild || !(*values)["--backup"].empty())
        return maintain(*values, rebuild);
    return serve(*values);
}
