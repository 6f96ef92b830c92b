/*
 * Serves the host's backup call on a Unix socket and, as a client, copies a running host's backup
 * through that socket. The server reads every record through one snapshot and streams them in
 * chunks of about kChunkBytes. The client hands each record to a BackupWriter as it arrives, and
 * finishes the writer only after the stream has ended OK. checkAdminSocket runs before the server
 * is built, and AdminServer::start returns a server only once it listens; its destructor shuts it
 * down.
 */
#include "net/server/AdminServer.h"

#include "backend/Backup.h"
#include "backend/Host.h"
#include "net/proto/admin.grpc.pb.h"
#include "net/server/ThreadBudget.h"

#include <grpcpp/grpcpp.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace net {

namespace {

namespace pb = lexaro::net;

// Records travel in chunks of about this size, each with at least one whole record: large enough to
// be quick, small enough that the copy needs little memory beside the largest record.
constexpr size_t kChunkBytes = size_t(1) << 20;

class AdminService final : public pb::Admin::Service {
public:
    explicit AdminService(backend::Host& host) : host_(host) {}

    grpc::Status Backup(grpc::ServerContext* context, const pb::BackupRequest*,
                        grpc::ServerWriter<pb::BackupChunk>* writer) override {
        // Every record below is read through this one snapshot, which is taken before the first
        // chunk is sent.
        const backend::HostSnapshot snapshot = host_.snapshot();
        host_.log().info(backend::LogTopic::Store, "backup started");
        pb::BackupChunk chunk;
        size_t bytes = 0, records = 0;
        // Writes the chunk and then empties it, whether or not the write succeeded. It returns
        // false once the client is gone or has cancelled, and forEachRecord stops when the
        // callback returns false.
        auto send = [&] {
            const bool sent = writer->Write(chunk);
            chunk.Clear();
            bytes = 0;
            return sent && !context->IsCancelled();
        };
        std::string error;
        const bool read = backend::forEachRecord(
            snapshot,
            [&](backend::BackupPart part, std::string_view key, std::string_view value) {
                auto* record = chunk.add_records();
                record->set_auth(part == backend::BackupPart::Auth);
                record->set_key(key.data(), key.size());
                record->set_value(value.data(), value.size());
                bytes += key.size() + value.size();
                ++records;
                // A record stays in the chunk while the chunk is under kChunkBytes; reaching the
                // bound sends it. So a chunk holds at least one whole record and passes the bound
                // by at most its last record. For example, with records of 600 KiB, the second
                // makes 1200 KiB and both go out together.
                return bytes < kChunkBytes || send();
            },
            &error);
        // The last, partial chunk is sent after the walk. A failed read or a failed last send
        // aborts the call with *error as forEachRecord left it.
        if (!read || (chunk.records_size() > 0 && !send())) {
            host_.log().warning(backend::LogTopic::Store, "backup not completed: " + error);
            return {grpc::StatusCode::ABORTED, error};
        }
        host_.log().info(backend::LogTopic::Store, "backup sent: " + std::to_string(records) + " records");
        return grpc::Status::OK;
    }

private:
    backend::Host& host_;
};

class AdminServerImpl final : public AdminServer {
public:
    explicit AdminServerImpl(backend::Host& host) : service_(host) {}
    ~AdminServerImpl() override { shutdown(); }

    bool start(const std::string& socketPath, std::string* error) {
        if (!checkAdminSocket(socketPath, error))
            return false;
        grpc::ServerBuilder builder;
        builder.AddListeningPort("unix:" + socketPath, grpc::InsecureServerCredentials());
        builder.RegisterService(&service_);
        // The quota caps the threads gRPC may use for this server at kAdminThreads.
        grpc::ResourceQuota quota("admin");
        builder.SetResourceQuota(quota.SetMaxThreads(kAdminThreads));
        server_ = builder.BuildAndStart();
        if (!server_) {
            *error = "cannot serve the admin socket " + socketPath;
            return false;
        }
        ::chmod(socketPath.c_str(), 0600);
        return true;
    }

    void shutdown() override {
        if (server_) {
            // Calls still running after one second are cancelled. Wait then blocks until the
            // handlers have returned, and reset makes a second shutdown, as from the destructor,
            // do nothing.
            server_->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(1));
            server_->Wait();
            server_.reset();
        }
    }

private:
    AdminService service_;
    std::unique_ptr<grpc::Server> server_;
};

} // namespace

std::string adminSocketPath(const std::string& dataDir) {
    return dataDir + "/admin.sock";
}

bool checkAdminSocket(const std::string& socketPath, std::string* error) {
    // sun_path needs room for the terminating NUL, so the longest usable path is one byte shorter
    // than the array.
    if (socketPath.size() >= sizeof(sockaddr_un::sun_path)) {
        *error = "the path of the admin socket " + socketPath + " is too long for a Unix socket (" +
                 std::to_string(socketPath.size()) + " bytes, at most " +
                 std::to_string(sizeof(sockaddr_un::sun_path) - 1) + "); use a shorter data directory";
        return false;
    }
    struct stat st {};
    // lstat does not follow a symlink, so a link at the path counts as something else. A missing
    // path, or a socket left behind, passes.
    if (::lstat(socketPath.c_str(), &st) == 0 && !S_ISSOCK(st.st_mode)) {
        *error = "the admin socket's place " + socketPath + " holds something else than a socket; remove it";
        return false;
    }
    return true;
}

std::unique_ptr<AdminServer> AdminServer::start(backend::Host& host, const std::string& socketPath,
                                                std::string* error) {
    auto server = std::make_unique<AdminServerImpl>(host);
    if (!server->start(socketPath, error))
        return nullptr;
    return server;
}

RemoteBackup backupRunningHost(const std::string& socketPath, backend::BackupWriter& writer,
                               std::string* error) {
    struct stat info {};
    // Nothing at the path, or something other than a socket there, means there is no host to ask.
    if (::stat(socketPath.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
        return RemoteBackup::NoHost;
    // A record has no size limit of its own (a finished game of a thousand players is several
    // megabytes), and the socket reaches only this user's own host: the chunks are taken whole.
    grpc::ChannelArguments arguments;
    arguments.SetMaxReceiveMessageSize(-1);
    auto channel =
        grpc::CreateCustomChannel("unix:" + socketPath, grpc::InsecureChannelCredentials(), arguments);
    // A socket left by a host that did not stop cleanly answers nothing.
    if (!channel->WaitForConnected(std::chrono::system_clock::now() + std::chrono::seconds(2)))
        return RemoteBackup::NoHost;
    auto stub = pb::Admin::NewStub(channel);
    grpc::ClientContext context;
    auto reader = stub->Backup(&context, pb::BackupRequest());
    pb::BackupChunk chunk;
    bool written = true;
    // The loop stops at the first record the writer refuses; the break skips the rest of that
    // chunk.
    while (written && reader->Read(&chunk)) {
        for (const pb::BackupRecord& record : chunk.records()) {
            written = writer.add(record.auth() ? backend::BackupPart::Auth : backend::BackupPart::Store,
                                 record.key(), record.value(), error);
            if (!written)
                break;
        }
    }
    if (!written) {
        // Cancelling first ends the stream the host is still writing, so Finish does not wait for
        // the remaining chunks. Its status is dropped, because the writer's *error explains the
        // failure.
        context.TryCancel();
        reader->Finish();
        return RemoteBackup::Failed;
    }
    const grpc::Status status = reader->Finish();
    if (!status.ok()) {
        *error = "the running host could not complete the backup: " + status.error_message();
        return RemoteBackup::Failed;
    }
    // The writer is finished only after the host has reported OK, so a stream that broke off is
    // never finished as a complete copy.
    return writer.finish(error) ? RemoteBackup::Written : RemoteBackup::Failed;
}

} // namespace net
