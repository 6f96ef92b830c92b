#pragma once
// The host's maintenance calls (a backup while it runs), served on a Unix socket in its data
// directory. The directory is its user's alone, so only that user and root reach the socket; the
// players' network port never serves these calls.

#include <memory>
#include <string>

namespace backend {
class BackupWriter;
class Host;
} // namespace backend

namespace net {

[[nodiscard]] std::string adminSocketPath(const std::string& dataDir);

// Whether the admin socket can be served at `socketPath`: a path short enough for a Unix socket,
// with nothing there but a socket (one a killed host left is replaced). False with a one-line *error.
[[nodiscard]] bool checkAdminSocket(const std::string& socketPath, std::string* error);

class AdminServer {
public:
    // Serves `host`, which must outlive the server; nullptr with a one-line *error.
    [[nodiscard]] static std::unique_ptr<AdminServer>
    start(backend::Host& host, const std::string& socketPath, std::string* error);
    virtual ~AdminServer() = default;
    // Ends the calls in progress; the destructor calls it.
    virtual void shutdown() = 0;
};

enum class RemoteBackup { NoHost, Written, Failed };

// Copies the data of the host that serves `socketPath` into `writer`, finishing it. NoHost when
// none answers there; Failed with a one-line *error.
[[nodiscard]] RemoteBackup backupRunningHost(const std::string& socketPath, backend::BackupWriter& writer,
                                             std::string* error);

} // namespace net
