// lexaro-host: the game host served over the network to many players.
//   lexaro-host --listen ADDRESS:PORT --data-dir DIR [--tls-cert PEM --tls-key PEM]
//               [--word-list FILE] [--wordnet-dir DIR] [--mail-command COMMAND]
//               [--session-idle-days DAYS]
//               [--listeners-per-address N] [--calls-per-address N]
//   lexaro-host --rebuild-statistics --data-dir DIR [--word-list FILE]
//   lexaro-host --backup BACKUP-DIR --data-dir DIR [--word-list FILE]
//   lexaro-host --version
// Start-up failures print one line and exit with code 2. SIGINT or SIGTERM stop it cleanly.
// --rebuild-statistics recounts every player's statistics from their stored games and exits.
// --backup copies the documents and accounts into a new data directory, through the running host
// when one serves DIR, else from DIR itself.

#include "backend/Host.h"
#include "backend/base/Parallel.h"
#include "backend/results/Results.h"
#include "net/Wire.h"
#include "net/server/AdminServer.h"
#include "net/server/MailRelay.h"
#include "net/server/NetServer.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kUsage =
    "usage: lexaro-host --listen ADDRESS:PORT --data-dir DIR [--tls-cert PEM --tls-key PEM] "
    "[--word-list FILE] [--wordnet-dir DIR] [--mail-command COMMAND] [--session-idle-days DAYS]\n"
    "                   [--listeners-per-address N] [--calls-per-address N]\n"
    "       lexaro-host --rebuild-statistics --data-dir DIR [--word-list FILE]\n"
    "       lexaro-host --backup BACKUP-DIR --data-dir DIR [--word-list FILE]\n"
    "       lexaro-host --version";

int fail(const std::string& reason) {
    std::fprintf(stderr, "lexaro-host: %s\n", reason.c_str());
    return 2;
}

// The whole number of days in `text`, when it is one from the allowed range.
std::optional<int> sessionIdleDays(const std::string& text) {
    int days = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), days);
    if (ec != std::errc() || end != text.data() + text.size() || days < backend::kMinSessionIdleDays ||
        days > backend::kMaxSessionIdleDays)
        return std::nullopt;
    return days;
}

// A bound that one address's clients share, from 1 to a million, when `text` is one.
std::optional<int> perAddressBound(const std::string& text) {
    int bound = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), bound);
    if (ec != std::errc() || end != text.data() + text.size() || bound < 1 || bound > 1000000)
        return std::nullopt;
    return bound;
}

// The maintenance run: the host opens its data as it does to serve (one copy at a time, damaged data
// refused), without its schedule, and every player's statistics are recounted.
int rebuildStatistics(const backend::HostOptions& options) {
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
        // Opening the databases writes to them: files of another user would lock that user out.
        struct stat owner {};
        if (::stat(options.dataDir.c_str(), &owner) == 0 && owner.st_uid != ::geteuid())
            return fail("no host runs on " + options.dataDir +
                        ", which belongs to another user: run the backup as that user");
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
        {"--listeners-per-address", std::to_string(net::ServerOptions{}.targetsPerAddress)},
        {"--calls-per-address", std::to_string(int(net::ServerOptions{}.callsPerAddressPerSecond))},
    };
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

// Rebuilds the statistics or writes a backup of a stopped host's data directory.
int maintain(Arguments& values, bool rebuild) {
    if (values["--data-dir"].empty() || !values["--listen"].empty())
        return fail(kUsage);
    backend::HostOptions options;
    options.dataDir = values["--data-dir"];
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
    const std::optional<int> idleDays = sessionIdleDays(values["--session-idle-days"]);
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
    // Listener targets, and function calls a second (with ten seconds' worth at once), for the
    // players behind one address.
    for (const char* option : {"--listeners-per-address", "--calls-per-address"})
        if (!perAddressBound(values[option]))
            return fail(std::string(option) + " must be a whole number from 1 to 1000000, not \"" +
                        values[option] + "\"");
    serverOptions.targetsPerAddress = size_t(*perAddressBound(values["--listeners-per-address"]));
    serverOptions.callsPerAddressPerSecond = *perAddressBound(values["--calls-per-address"]);
    serverOptions.callBurstPerAddress = 10 * *perAddressBound(values["--calls-per-address"]);
    // Checked before the host opens its data, so a refused address changes nothing on disk.
    std::string error;
    if (!net::checkTransport(serverOptions, &error) || !net::checkPortFree(serverOptions, &error))
        return fail(error);

    backend::HostOptions hostOptions;
    hostOptions.dataDir = values["--data-dir"];
    hostOptions.wordListPath = values["--word-list"];
    hostOptions.wordNetDir = values["--wordnet-dir"];
    hostOptions.sessionIdleDays = *idleDays;
    hostOptions.log = backend::standardErrorLog("lexaro-host");
    backend::SystemClock clock;
    auto host = backend::Host::start(hostOptions, clock, &error);
    if (!host)
        return fail("cannot start the game host: " + error);
    auto server = net::NetServer::start(*host, serverOptions, &error);
    if (!server)
        return fail(error);
    auto admin = net::AdminServer::start(*host, net::adminSocketPath(hostOptions.dataDir), &error);
    if (!admin)
        return fail(error);
    std::unique_ptr<net::MailRelay> relay;
    if (!values["--mail-command"].empty())
        relay = std::make_unique<net::MailRelay>(values["--data-dir"] + "/outbox", values["--mail-command"]);
    const std::string address = serverOptions.listen.substr(0, serverOptions.listen.rfind(':'));
    host->log().info(backend::LogTopic::Host,
                     std::string("started: version " LEXARO_VERSION ", listening on ") + address + ":" +
                         std::to_string(server->port()) +
                         (serverOptions.tlsCertFile.empty() ? " (plain text, loopback only)" : " (TLS)") +
                         ", data directory " + hostOptions.dataDir + ", " +
                         std::to_string(std::thread::hardware_concurrency()) + " cores, results written on " +
                         std::to_string(backend::batchThreads()) + " threads");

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
    bool rebuild = false;
    int status = 0;
    std::optional<Arguments> values = parseArguments(argc, argv, &rebuild, &status);
    if (!values)
        return status;
    if (rebuild || !(*values)["--backup"].empty())
        return maintain(*values, rebuild);
    return serve(*values);
}
