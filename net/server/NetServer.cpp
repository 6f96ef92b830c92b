#include "net/server/NetServer.h"

#include "backend/Host.h"
#include "backend/base/Worker.h"
#include "backend/functions/Functions.h"
#include "net/Wire.h"
#include "net/server/AccountsService.h"
#include "net/server/Activity.h"
#include "net/server/AddressLimits.h"
#include "net/server/DocumentsService.h"
#include "net/server/FunctionsService.h"
#include "net/server/HandshakeService.h"
#include "net/server/ListenStream.h"
#include "net/server/ThreadBudget.h"

#include <grpcpp/grpcpp.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace net {

namespace {

// The largest request the host reads, far below gRPC's default of 4 MB: a word submission, whose
// payload (every word its player has played) is at most backend::kMaxPayloadBytes, with the call's
// name. Reads and listener targets are held smaller still (kMaxReadRequestBytes).
constexpr size_t kMaxRequestBytes = backend::kMaxPayloadBytes + 1024;

bool readFile(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    *out = text.str();
    return !out->empty();
}

// Empty when the certificate and key files read, parse and belong together; else which file is
// wrong and why, as gRPC would only say that it could not listen.
std::string tlsFilesProblem(const std::string& certFile, const std::string& keyFile) {
    std::string cert;
    std::string key;
    std::string unread;
    auto read = [&](const std::string& path, std::string* bytes, const char* what) {
        errno = 0;
        if (!readFile(path, bytes))
            unread = std::string("cannot read the TLS ") + what + " " + path + ": " +
                     (errno != 0 ? std::strerror(errno) : "the file is empty");
        return unread.empty();
    };
    if (!read(certFile, &cert, "certificate") || !read(keyFile, &key, "key"))
        return unread;
    auto bio = [](const std::string& bytes) {
        return std::unique_ptr<BIO, decltype(&BIO_free)>(BIO_new_mem_buf(bytes.data(), int(bytes.size())),
                                                         &BIO_free);
    };
    const std::unique_ptr<X509, decltype(&X509_free)> x509(
        PEM_read_bio_X509(bio(cert).get(), nullptr, nullptr, nullptr), &X509_free);
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        PEM_read_bio_PrivateKey(bio(key).get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    ERR_clear_error();
    if (!x509)
        return "the TLS certificate " + certFile + " holds no PEM certificate";
    if (!pkey)
        return "the TLS key " + keyFile + " holds no PEM private key (or one protected by a passphrase)";
    const bool matches = X509_check_private_key(x509.get(), pkey.get()) == 1;
    ERR_clear_error();
    if (!matches)
        return "the TLS key " + keyFile + " does not belong to the certificate " + certFile;
    return {};
}

std::shared_ptr<grpc::ServerCredentials> serverCredentials(const ServerOptions& options, std::string* error) {
    if (!checkTransport(options, error))
        return nullptr;
    if (options.tlsCertFile.empty())
        return grpc::InsecureServerCredentials();
    grpc::SslServerCredentialsOptions::PemKeyCertPair pair;
    if (!readFile(options.tlsCertFile, &pair.cert_chain)) {
        *error = "cannot read the certificate " + options.tlsCertFile;
        return nullptr;
    }
    if (!readFile(options.tlsKeyFile, &pair.private_key)) {
        *error = "cannot read the key " + options.tlsKeyFile;
        return nullptr;
    }
    grpc::SslServerCredentialsOptions ssl;
    ssl.pem_key_cert_pairs.push_back(std::move(pair));
    return grpc::SslServerCredentials(ssl);
}

class ServerImpl final : public NetServer {
public:
    ServerImpl(backend::Host& host, const ServerOptions& options)
        : documents_(documentsService(host, options, counters_, queues_)),
          functions_(functionsService(host, options, queues_)),
          accounts_(accountsService(host, options, hashing_)), activity_(host.log()),
          handshake_(handshakeService(activity_)), log_(host.log()) {}
    ~ServerImpl() override { shutdown(); }

    bool start(const ServerOptions& options, std::string* error) {
        std::shared_ptr<grpc::ServerCredentials> credentials = serverCredentials(options, error);
        if (!credentials)
            return false;

        grpc::ServerBuilder builder;
        // One host per port: a second one on a port in use fails instead of sharing its clients.
        builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
        builder.SetMaxReceiveMessageSize(int(kMaxRequestBytes));
        // A stream's window stays at gRPC's 64 KiB instead of growing with the connection's measured
        // bandwidth to megabytes: what a client may send on a call the host has not begun to read,
        // such as a read it turns away unread. Requests are small; a larger one is read as it comes.
        builder.AddChannelArgument(GRPC_ARG_HTTP2_BDP_PROBE, 0);
        builder.AddListeningPort(options.listen, credentials, &port_);
        builder.RegisterService(documents_->service());
        builder.RegisterService(functions_->service());
        queues_.add(builder, kAsyncQueues);
        builder.RegisterService(accounts_.get());
        builder.RegisterService(handshake_.get());
        // Clients ping every 3 s, idle or not, so that a hung host is noticed within seconds
        // (platform/net/NetConnection.cpp); a second's slack keeps a late timer from counting as
        // abuse, which closes the connection.
        builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
        builder.AddChannelArgument(GRPC_ARG_HTTP2_MIN_RECV_PING_INTERVAL_WITHOUT_DATA_MS, 2000);
        std::vector<std::unique_ptr<grpc::experimental::ServerInterceptorFactoryInterface>> interceptors;
        interceptors.push_back(activity_.interceptor());
        builder.experimental().SetInterceptorCreators(std::move(interceptors));
        server_ = builder.BuildAndStart();
        if (!server_ || port_ == 0) {
            server_.reset();
            *error = "cannot listen on " + options.listen +
                     ": the port is in use or the address is not this machine's";
            return false;
        }
        documents_->serve();
        functions_->serve();
        queues_.serve();
        log_.info(backend::LogTopic::Net, threadBudgetLine());
        reporter_.every(options.activityPeriod, [this, period = options.activityPeriod] {
            activity_.report(period);
            if (const int threads = liveThreads(); threads > threadBudget())
                log_.warning(backend::LogTopic::Net, "threads: " + std::to_string(threads) +
                                                         ", over the budget of " +
                                                         std::to_string(threadBudget()));
        });
        return true;
    }

    int port() const override { return port_; }

    ServerStats stats() const override {
        return {counters_.messages.load(std::memory_order_relaxed),
                counters_.bytes.load(std::memory_order_relaxed),
                counters_.queued.load(std::memory_order_relaxed)};
    }

    void shutdown() override {
        // Calls waiting to hash are answered now, so that the server's end waits for one hash at most.
        hashing_.stop();
        if (server_) {
            queues_.close();
            documents_->close();
            server_->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2));
            server_->Wait();
            queues_.stop();
            server_.reset();
        }
        reporter_.stop();
    }

private:
    ListenCounters counters_;
    HashingTurns hashing_{kHashingPlaces, kHashingPlacesPerAddress, kHashingPlacesPerNetwork,
                          kHashingKeptPlaces, hashingThreads()};
    AsyncQueues queues_; // before the services that ask for calls on them
    std::unique_ptr<QueuedService> documents_;
    std::unique_ptr<QueuedService> functions_;
    std::unique_ptr<grpc::Service> accounts_;
    Activity activity_; // before the handshake, which counts in it
    std::unique_ptr<grpc::Service> handshake_;
    const backend::Log& log_;
    backend::Worker reporter_{"lx-activity"}; // sums up the activity once a period
    std::unique_ptr<grpc::Server> server_;
    int port_ = 0;
};

} // namespace

bool checkTransport(const ServerOptions& options, std::string* error) {
    if (!checkTrustedNetworks(options.trustedNetworks, error))
        return false;
    if (hostOf(options.listen).empty()) {
        *error = "the listen address must be ADDRESS:PORT, not \"" + options.listen + "\"";
        return false;
    }
    if (options.tlsCertFile.empty() != options.tlsKeyFile.empty()) {
        *error = "TLS needs both a certificate and a key";
        return false;
    }
    if (options.tlsCertFile.empty() && !isLoopback(options.listen)) {
        *error =
            "plain text is only served on a loopback address; give a TLS certificate and key to listen on " +
            options.listen;
        return false;
    }
    if (!options.tlsCertFile.empty()) {
        *error = tlsFilesProblem(options.tlsCertFile, options.tlsKeyFile);
        return error->empty();
    }
    return true;
}

// Why the server could not listen on `host`:`port`, found by binding it as the server does: empty
// when it can. *inUse when another program listens on one of the name's addresses; an address is
// not this machine's only when none of the name's addresses binds.
std::string bindProblem(const std::string& host, const std::string& port, bool* inUse) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int failed = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); failed != 0)
        return host + " names no address of this machine (" + gai_strerror(failed) + ")";
    *inUse = false;
    bool bound = false;
    int why = 0;
    for (const addrinfo* a = found; a && !*inUse; a = a->ai_next) {
        const int probe = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (probe < 0) {
            why = errno;
            continue;
        }
        // As the server binds: connections of an earlier host still closing do not count.
        const int on = 1;
        setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(probe, a->ai_addr, a->ai_addrlen) == 0) {
            bound = true;
        } else {
            why = errno;
            *inUse = why == EADDRINUSE;
        }
        close(probe);
    }
    freeaddrinfo(found);
    if (*inUse)
        return "another program uses the port";
    if (bound)
        return {};
    if (why == EADDRNOTAVAIL)
        return host + " is not an address of this machine";
    return std::strerror(why);
}

bool checkPortFree(const ServerOptions& options, std::string* error) {
    const std::string host = hostOf(options.listen);
    const std::string port = options.listen.substr(options.listen.rfind(':') + 1);
    bool inUse = false;
    if (std::string why = bindProblem(host, port, &inUse); !why.empty()) {
        *error = "cannot listen on " + options.listen + ": " + why;
        return false;
    }
    // `localhost` clients try both loopback families: a host on one beside another on the other
    // would split them between two worlds.
    if (port == "0" || !isLoopback(options.listen))
        return true;
    for (const char* other : {"127.0.0.1", "::1"}) {
        (void)bindProblem(other, port, &inUse);
        if (inUse) {
            *error = "cannot listen on " + options.listen + ": another program uses port " + port + " on " +
                     (std::string(other) == "::1" ? "[::1]" : other) +
                     ", where clients of localhost would reach it too";
            return false;
        }
    }
    return true;
}

std::unique_ptr<NetServer> NetServer::start(backend::Host& host, const ServerOptions& options,
                                            std::string* error) {
    auto server = std::make_unique<ServerImpl>(host, options);
    if (!server->start(options, error))
        return nullptr;
    return server;
}

} // namespace net
