#include "net/server/NetServer.h"

#include "backend/Host.h"
#include "backend/Log.h"
#include "docmodel/Path.h"
#include "net/Wire.h"
#include "net/proto/accounts.grpc.pb.h"
#include "net/proto/documents.grpc.pb.h"
#include "net/proto/functions.grpc.pb.h"
#include "net/proto/handshake.grpc.pb.h"
#include "net/server/Activity.h"
#include "net/server/AddressLimits.h"
#include "net/server/HashingTurns.h"
#include "net/server/ListenHub.h"
#include "net/server/ReadRules.h"

#include <grpcpp/grpcpp.h>

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <sstream>

namespace net {

namespace {

namespace pb = lexaro::net;

std::optional<std::string> sessionToken(const grpc::ServerContextBase& context) {
    const auto& metadata = context.client_metadata();
    auto it = metadata.find(kSessionKey);
    if (it == metadata.end())
        return std::nullopt;
    return std::string(it->second.data(), it->second.size());
}

// The signed-in account of a call: nullopt without a token; an invalid token (unknown, ended,
// forged, or its account disabled) is refused.
struct Caller {
    bool refused = false;
    std::optional<backend::Account> account;
    std::optional<std::string> token;
};

Caller identify(backend::Accounts& accounts, const grpc::ServerContextBase& context) {
    Caller caller;
    caller.token = sessionToken(context);
    if (!caller.token)
        return caller;
    caller.account = accounts.resumeSession(*caller.token);
    if (!caller.account || caller.account->disabled) {
        caller.account.reset();
        caller.refused = true;
    }
    return caller;
}

const grpc::Status kRefusedSession(grpc::StatusCode::UNAUTHENTICATED,
                                   "The session is not valid; sign in again.");

// The player a documents call reads for: every read needs a valid session, an anonymous one too.
std::optional<std::string> reader(backend::Accounts& accounts, const grpc::ServerContextBase& context) {
    const Caller caller = identify(accounts, context);
    if (!caller.account)
        return std::nullopt;
    return caller.account->uid;
}

grpc::Status refusedRead(const std::string& reason) {
    return {grpc::StatusCode::PERMISSION_DENIED, reason};
}

// ---- documents -------------------------------------------------------------------------------

struct Counters {
    std::atomic<uint64_t> messages{0};
    std::atomic<uint64_t> bytes{0};
    std::atomic<uint64_t> queued{0};
};

const grpc::Status kTooManyStreams(grpc::StatusCode::RESOURCE_EXHAUSTED, "Too many listener streams.");
const grpc::Status kTooManyTargets(grpc::StatusCode::RESOURCE_EXHAUSTED, "Too many listeners on one stream.");
const grpc::Status kTooFarBehind(grpc::StatusCode::RESOURCE_EXHAUSTED,
                                 "The listener stream fell too far behind; connect again.");

// Open listener streams per connection, per session and per address, each within its bound.
class StreamCounts {
public:
    struct Keys {
        std::string connection;
        std::string session;
        std::string address;
    };

    explicit StreamCounts(const ServerOptions& options) : options_(options) {}

    // Counts one more stream for `keys` when every bound has room.
    bool open(const Keys& keys) {
        std::lock_guard lock(mutex_);
        if (count(byConnection_, keys.connection) >= options_.streamsPerConnection ||
            count(bySession_, keys.session) >= options_.streamsPerSession ||
            count(byAddress_, keys.address) >= options_.streamsPerAddress)
            return false;
        ++byConnection_[keys.connection];
        ++bySession_[keys.session];
        ++byAddress_[keys.address];
        return true;
    }

    void close(const Keys& keys) {
        std::lock_guard lock(mutex_);
        release(byConnection_, keys.connection);
        release(bySession_, keys.session);
        release(byAddress_, keys.address);
    }

private:
    using Map = std::unordered_map<std::string, int>;
    static int count(const Map& map, const std::string& key) {
        auto it = map.find(key);
        return it == map.end() ? 0 : it->second;
    }
    static void release(Map& map, const std::string& key) {
        auto it = map.find(key);
        if (it != map.end() && --it->second <= 0)
            map.erase(it);
    }

    const ServerOptions& options_;
    std::mutex mutex_;
    Map byConnection_;
    Map bySession_;
    Map byAddress_;
};

// One client's listener stream. Results are queued by the hub from any thread and written one at
// a time; the reactor is gone after OnDone, so the sink only touches it while a write or the
// finish it owns is pending.
// Requests and results travel as raw bytes, so that one serialized result serves every subscriber.
class ListenStream final : public grpc::ServerBidiReactor<grpc::ByteBuffer, grpc::ByteBuffer> {
public:
    ListenStream(ListenHub& hub, Counters& counters, backend::Accounts& accounts, const backend::Store& store,
                 StreamCounts& streams, const ServerOptions& options,
                 const grpc::CallbackServerContext& context)
        : hub_(hub), sink_(std::make_shared<Sink>(this, counters, options.queuedBytesPerStream)),
          accounts_(accounts), store_(store), token_(sessionToken(context).value_or(std::string())),
          streams_(streams), targetsPerStream_(options.targetsPerStream) {
        if (!stillSignedIn()) {
            sink_->finish(kRefusedSession);
            return;
        }
        keys_ = {context.peer(), token_, peerAddress(context.peer())};
        counted_ = streams_.open(keys_);
        if (!counted_) {
            sink_->finish(kTooManyStreams);
            return;
        }
        StartRead(&buffer_);
    }

    void OnReadDone(bool ok) override {
        if (!ok) {
            sink_->finish();
            return;
        }
        pb::ListenRequest request;
        if (!grpc::SerializationTraits<pb::ListenRequest>::Deserialize(&buffer_, &request).ok()) {
            sink_->finish();
            return;
        }
        if (request.has_add()) {
            // A session that ended since the stream opened reads nothing more.
            if (!stillSignedIn()) {
                sink_->finish(kRefusedSession);
                return;
            }
            const auto& add = request.add();
            removeTarget(add.target_id());
            if (targets_.size() >= targetsPerStream_) {
                sink_->finish(kTooManyTargets);
                return;
            }
            std::string error;
            const uint64_t subscription = allowed(add, &error) ? hub_.subscribe(add, sink_, &error) : 0;
            if (subscription != 0) {
                targets_[add.target_id()] = subscription;
            } else {
                pb::ListenResponse r;
                r.set_error(error);
                sink_->send(add.target_id(), std::make_shared<const std::string>(r.SerializeAsString()));
            }
        } else if (request.kind_case() == pb::ListenRequest::kRemove) {
            removeTarget(request.remove());
        }
        StartRead(&buffer_);
    }

    void OnDone() override {
        for (const auto& [target, subscription] : targets_)
            hub_.unsubscribe(subscription);
        sink_->release();
        if (counted_)
            streams_.close(keys_);
        delete this;
    }

    void OnWriteDone(bool ok) override { sink_->written(ok); }

private:
    bool stillSignedIn() {
        const auto account = token_.empty() ? std::nullopt : accounts_.resumeSession(token_);
        if (!account || account->disabled)
            return false;
        uid_ = account->uid;
        return true;
    }

    bool allowed(const lexaro::net::AddTarget& add, std::string* error) const {
        std::optional<std::string> refusal;
        if (add.has_query())
            refusal = queryRefusal(store_, uid_, add.query());
        else if (docs::isDocumentPath(add.document()))
            refusal = documentRefusal(store_, uid_, add.document());
        if (refusal)
            *error = *refusal;
        return !refusal;
    }

    void removeTarget(uint64_t target) {
        auto it = targets_.find(target);
        if (it == targets_.end())
            return;
        hub_.unsubscribe(it->second);
        targets_.erase(it);
    }

    class Sink final : public ListenSink {
    public:
        Sink(ListenStream* stream, Counters& counters, size_t queueBound)
            : stream_(stream), counters_(counters), queueBound_(queueBound) {}

        void send(uint64_t target, ListenBody body) override {
            std::unique_lock lock(mutex_);
            if (finishing_)
                return;
            queuedBytes_ += body->size();
            counters_.queued.fetch_add(body->size(), std::memory_order_relaxed);
            queue_.emplace_back(target, std::move(body));
            if (queuedBytes_ > queueBound_) {
                finishing_ = true;
                status_ = kTooFarBehind;
                clearLocked();
            }
            if (busy_)
                return;
            busy_ = true;
            pump(lock);
        }
        void written(bool ok) {
            std::unique_lock lock(mutex_);
            if (!ok) {
                finishing_ = true;
                clearLocked();
            }
            pump(lock);
        }
        // The stream is done: nothing it queued is held any longer.
        void release() {
            std::lock_guard lock(mutex_);
            finishing_ = true;
            clearLocked();
        }
        void finish(grpc::Status status = grpc::Status::OK) {
            std::unique_lock lock(mutex_);
            if (finishing_)
                return;
            finishing_ = true;
            status_ = std::move(status);
            clearLocked();
            if (busy_)
                return;
            busy_ = true;
            pump(lock);
        }

    private:
        void clearLocked() {
            counters_.queued.fetch_sub(queuedBytes_, std::memory_order_relaxed);
            queuedBytes_ = 0;
            std::deque<std::pair<uint64_t, ListenBody>>().swap(queue_);
        }

        // Runs while busy_: starts the next write, or the finish; busy_ stays set after the finish.
        void pump(std::unique_lock<std::mutex>& lock) {
            if (finishing_) {
                lock.unlock();
                stream_->Finish(status_);
                return;
            }
            if (queue_.empty()) {
                busy_ = false;
                return;
            }
            auto [target, body] = std::move(queue_.front());
            queue_.pop_front();
            queuedBytes_ -= body->size();
            counters_.queued.fetch_sub(body->size(), std::memory_order_relaxed);
            // The target id (field 1, a varint) in front of the shared body, which is not copied.
            char prefix[11] = {0x08};
            size_t length = 1;
            for (uint64_t v = target;; v >>= 7) {
                prefix[length++] = char((v & 0x7f) | (v >= 0x80 ? 0x80 : 0));
                if (v < 0x80)
                    break;
            }
            auto* held = new ListenBody(std::move(body));
            grpc::Slice slices[] = {
                grpc::Slice(prefix, length),
                grpc::Slice(
                    const_cast<char*>((*held)->data()), (*held)->size(),
                    [](void* p) { delete static_cast<ListenBody*>(p); }, held),
            };
            current_ = grpc::ByteBuffer(slices, 2);
            counters_.messages.fetch_add(1, std::memory_order_relaxed);
            counters_.bytes.fetch_add(current_.Length(), std::memory_order_relaxed);
            lock.unlock();
            stream_->StartWrite(&current_);
        }

        ListenStream* stream_;
        Counters& counters_;
        const size_t queueBound_;
        size_t queuedBytes_ = 0;
        std::mutex mutex_;
        std::deque<std::pair<uint64_t, ListenBody>> queue_;
        grpc::ByteBuffer current_;
        bool busy_ = false;
        bool finishing_ = false;
        grpc::Status status_;
    };

    ListenHub& hub_;
    std::shared_ptr<Sink> sink_;
    grpc::ByteBuffer buffer_;
    std::unordered_map<uint64_t, uint64_t> targets_; // target id -> hub subscription
    backend::Accounts& accounts_;
    const backend::Store& store_;
    const std::string token_;
    std::string uid_;
    StreamCounts& streams_;
    const size_t targetsPerStream_;
    StreamCounts::Keys keys_;
    bool counted_ = false;
};

class DocumentsService final : public pb::Documents::WithRawCallbackMethod_Listen<pb::Documents::Service> {
public:
    DocumentsService(backend::Host& host, const ServerOptions& options)
        : accounts_(host.accounts()), store_(host.store()), hub_(host.store()), options_(options),
          streams_(options_) {}

    grpc::Status GetDocument(grpc::ServerContext* context, const pb::DocumentRequest* request,
                             pb::DocumentReply* reply) override {
        const auto uid = reader(accounts_, *context);
        if (!uid)
            return kRefusedSession;
        if (!docs::isDocumentPath(request->path()))
            return {grpc::StatusCode::INVALID_ARGUMENT,
                    "Invalid document path: \"" + clipped(request->path()) + "\""};
        if (auto refusal = documentRefusal(store_, *uid, request->path()))
            return refusedRead(*refusal);
        backend::Status status;
        auto data = store_.get(request->path(), &status);
        if (!status.ok())
            return {grpc::StatusCode::INTERNAL, status.error};
        reply->set_exists(data.has_value());
        if (data)
            reply->set_data(encode(*data));
        return grpc::Status::OK;
    }

    grpc::Status RunQuery(grpc::ServerContext* context, const pb::QueryRequest* request,
                          pb::QueryReply* reply) override {
        const auto uid = reader(accounts_, *context);
        if (!uid)
            return kRefusedSession;
        std::string error;
        auto query = toQuery(request->query(), &error);
        if (!query)
            return {grpc::StatusCode::INVALID_ARGUMENT, error};
        if (auto refusal = queryRefusal(store_, *uid, request->query()))
            return refusedRead(*refusal);
        backend::Status status;
        const auto documents = store_.query(*query, &status);
        if (!status.ok())
            return {grpc::StatusCode::INTERNAL, status.error};
        for (const auto& d : documents) {
            auto* out = reply->add_documents();
            out->set_path(d.path);
            out->set_data(encode(d.data));
        }
        return grpc::Status::OK;
    }

    grpc::ServerBidiReactor<grpc::ByteBuffer, grpc::ByteBuffer>*
    Listen(grpc::CallbackServerContext* context) override {
        return new ListenStream(hub_, counters_, accounts_, store_, streams_, options_, *context);
    }

    [[nodiscard]] ServerStats stats() const {
        return {counters_.messages.load(std::memory_order_relaxed),
                counters_.bytes.load(std::memory_order_relaxed),
                counters_.queued.load(std::memory_order_relaxed)};
    }

private:
    backend::Accounts& accounts_;
    backend::Store& store_;
    ListenHub hub_;
    Counters counters_;
    const ServerOptions options_;
    StreamCounts streams_;
};

// ---- functions -------------------------------------------------------------------------------

// Longer than any function's name, so that an unknown one's error never quotes a flood.
constexpr size_t kLongestFunctionName = 40;

class FunctionsService final : public pb::Functions::Service {
public:
    explicit FunctionsService(backend::Host& host) : host_(host) {}

    grpc::Status Call(grpc::ServerContext* context, const pb::CallRequest* request,
                      pb::CallReply* reply) override {
        const Caller caller = identify(host_.accounts(), *context);
        if (caller.refused)
            return kRefusedSession;
        backend::CallContext call;
        if (caller.account)
            call.uid = caller.account->uid;
        if (request->name().size() > kLongestFunctionName) {
            reply->set_code(int(backend::Code::NotFound));
            reply->set_message("No function named " + clipped(request->name()));
            return grpc::Status::OK;
        }
        std::optional<docs::Value> data;
        if (request->has_data()) {
            data = decode(request->data());
            if (!data || !(data->map() || data->list()))
                return {grpc::StatusCode::INVALID_ARGUMENT, "Data must be a map, a list or nothing."};
        }
        const backend::CallResult result = host_.functions().call(request->name(), call, data);
        if (result.error) {
            reply->set_code(int(result.error->code));
            reply->set_message(result.error->message);
            if (!result.error->details.isNull())
                reply->set_details(encode(result.error->details));
        } else {
            reply->set_data(encode(result.data));
        }
        return grpc::Status::OK;
    }

private:
    backend::Host& host_;
};

// ---- accounts --------------------------------------------------------------------------------

void fill(pb::AuthReply* reply, const backend::AuthOutcome& outcome) {
    reply->set_error(outcome.error);
    reply->set_message(outcome.message);
    if (outcome.account) {
        auto* a = reply->mutable_account();
        a->set_uid(outcome.account->uid);
        a->set_email(outcome.account->email);
        a->set_anonymous(outcome.account->anonymous);
        a->set_email_verified(outcome.account->emailVerified);
    }
    reply->set_session_token(outcome.sessionToken);
}

backend::AuthOutcome failure(int code, std::string message) {
    backend::AuthOutcome o;
    o.error = code;
    o.message = std::move(message);
    return o;
}

// One hash at a time: 128 MiB each at the built-in cost. The calls waiting for it are bounded, two
// places per address, so a flood fails at once and another address's sign-in waits for few hashes.
constexpr size_t kHashingPlaces = 16;
constexpr size_t kHashingPlacesPerAddress = 2;
const grpc::Status kHashingFull(grpc::StatusCode::RESOURCE_EXHAUSTED,
                                "Too many sign-ins are waiting; try again in a moment.");

class AccountsService final : public pb::Accounts::Service {
public:
    AccountsService(backend::Host& host, const ServerOptions& options)
        : accounts_(host.accounts()),
          anonymous_(host.clock(), options.anonymousSignInsPerWindow, options.anonymousWindow),
          failures_(host.clock(), options.failedSignInsPerWindow, options.failedSignInWindow),
          mailsByAccount_(host.clock(), options.mailsPerAccountPerWindow, options.mailWindow),
          mailsByAddress_(host.clock(), options.mailsPerAddressPerWindow, options.mailWindow) {}

    grpc::Status SignInAnonymously(grpc::ServerContext* context, const pb::Empty*,
                                   pb::AuthReply* reply) override {
        if (!anonymous_.take(peerAddress(context->peer())))
            return answer(reply,
                          failure(backend::AuthTooManyRequests, "Too many new accounts from this address."));
        return answer(reply, accounts_.createAnonymous());
    }

    grpc::Status SignIn(grpc::ServerContext* context, const pb::Credential* request,
                        pb::AuthReply* reply) override {
        const std::string address = peerAddress(context->peer());
        // Counted as failed in the same step as the check, before the hash, so that attempts side
        // by side cannot outrun the limit; given back when it was not a wrong guess.
        const std::optional<int> earlierFailures = failures_.takeCounting(address);
        if (!earlierFailures)
            return answer(
                reply, failure(backend::AuthTooManyRequests, "Too many failed sign-ins. Try again later."));
        const HashingTurn turn(hashing_, address);
        if (!turn.held()) {
            failures_.giveBack(address);
            return kHashingFull;
        }
        // A lock that a stranger's guesses put on the account does not keep out an address that has
        // not guessed wrong itself; it holds for those that have.
        backend::AuthOutcome o = *earlierFailures == 0
                                     ? accounts_.signInPastLock(request->email(), request->password())
                                     : accounts_.signInWithEmail(request->email(), request->password());
        if (o.error != backend::AuthWrongPassword && o.error != backend::AuthUserNotFound)
            failures_.giveBack(address);
        return answer(reply, o);
    }

    grpc::Status Link(grpc::ServerContext* context, const pb::Credential* request,
                      pb::AuthReply* reply) override {
        const HashingTurn turn(hashing_, peerAddress(context->peer()));
        if (!turn.held())
            return kHashingFull;
        return withAccount(context, reply, [&](const backend::Account& account) {
            return accounts_.linkEmail(account.uid, request->email(), request->password());
        });
    }

    grpc::Status Reload(grpc::ServerContext* context, const pb::Empty*, pb::AuthReply* reply) override {
        return withAccount(context, reply, [&](const backend::Account& account) {
            backend::AuthOutcome o;
            o.account = account;
            return o;
        });
    }

    grpc::Status SignOut(grpc::ServerContext* context, const pb::Empty*, pb::AuthReply*) override {
        if (auto token = sessionToken(*context))
            accounts_.endSession(*token);
        return grpc::Status::OK;
    }

    grpc::Status DeleteAccount(grpc::ServerContext* context, const pb::Empty*,
                               pb::AuthReply* reply) override {
        return withAccount(context, reply, [&](const backend::Account& account) {
            return accounts_.deleteAccount(account.uid);
        });
    }

    grpc::Status SendPasswordReset(grpc::ServerContext* context, const pb::EmailRequest* request,
                                   pb::AuthReply* reply) override {
        if (!takeMail(*context, request->email()))
            return answer(reply, tooManyMails());
        return answer(reply, accounts_.sendPasswordReset(request->email()));
    }

    grpc::Status SendEmailVerification(grpc::ServerContext* context, const pb::Empty*,
                                       pb::AuthReply* reply) override {
        return withAccount(context, reply, [&](const backend::Account& account) {
            if (!takeMail(*context, account.email.empty() ? account.uid : account.email))
                return tooManyMails();
            return accounts_.sendEmailVerification(account.uid);
        });
    }

    grpc::Status ApplyVerification(grpc::ServerContext*, const pb::ActionCode* request,
                                   pb::AuthReply* reply) override {
        return answer(reply, accounts_.applyVerificationToken(request->code()));
    }

    grpc::Status ResetPassword(grpc::ServerContext* context, const pb::ActionCode* request,
                               pb::AuthReply* reply) override {
        const HashingTurn turn(hashing_, peerAddress(context->peer()));
        if (!turn.held())
            return kHashingFull;
        return answer(reply, accounts_.resetPassword(request->code(), request->new_password()));
    }

    grpc::Status CheckResetCode(grpc::ServerContext*, const pb::ActionCode* request,
                                pb::AuthReply* reply) override {
        return answer(reply, accounts_.checkPasswordResetToken(request->code()));
    }

private:
    static grpc::Status answer(pb::AuthReply* reply, const backend::AuthOutcome& outcome) {
        fill(reply, outcome);
        return grpc::Status::OK;
    }

    // Counts a mail for its account (by e-mail address, as a reset names it) and the caller's address, when
    // both have room.
    bool takeMail(const grpc::ServerContext& context, const std::string& account) {
        const std::string address = peerAddress(context.peer());
        if (!mailsByAddress_.take(address))
            return false;
        std::string key = account;
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
        if (mailsByAccount_.take(key))
            return true;
        mailsByAddress_.giveBack(address);
        return false;
    }

    static backend::AuthOutcome tooManyMails() {
        return failure(backend::AuthTooManyRequests, "Too many mails were asked for. Try again later.");
    }

    template <typename Work>
    grpc::Status withAccount(grpc::ServerContext* context, pb::AuthReply* reply, Work work) {
        const Caller caller = identify(accounts_, *context);
        if (caller.refused)
            return kRefusedSession;
        if (!caller.account)
            return answer(reply, failure(backend::AuthUserNotFound, "No user is signed in."));
        return answer(reply, work(*caller.account));
    }

    backend::Accounts& accounts_;
    AddressLimits anonymous_;
    AddressLimits failures_;
    AddressLimits mailsByAccount_;
    AddressLimits mailsByAddress_;
    HashingTurns hashing_{kHashingPlaces, kHashingPlacesPerAddress};
};

// ---- handshake -------------------------------------------------------------------------------

// Answers with the host's protocol. A client speaking another one is said in one log line per
// protocol, so that a crowd of old apps retrying does not flood the log.
class HandshakeService final : public pb::Handshake::Service {
public:
    explicit HandshakeService(const backend::Log& log) : log_(log) {}

    grpc::Status Hello(grpc::ServerContext* context, const pb::Protocol* request,
                       pb::Protocol* reply) override {
        reply->set_version(kProtocolVersion);
        if (request->version() != kProtocolVersion && firstMismatch(request->version()))
            log_.warning(backend::LogTopic::Net,
                         "version mismatch: a client at " + peerAddress(context->peer()) +
                             " speaks protocol " + std::to_string(request->version()) + ", this host " +
                             std::to_string(kProtocolVersion) + " (" +
                             (request->version() > kProtocolVersion ? "the host needs updating"
                                                                    : "the app needs updating") +
                             ")");
        return grpc::Status::OK;
    }

private:
    // Remembers at most kMaxLogged protocols; any beyond them are not logged.
    bool firstMismatch(uint32_t version) {
        std::lock_guard lock(mutex_);
        if (logged_.size() >= kMaxLogged ||
            std::find(logged_.begin(), logged_.end(), version) != logged_.end())
            return false;
        logged_.push_back(version);
        return true;
    }

    static constexpr size_t kMaxLogged = 16;
    const backend::Log& log_;
    std::mutex mutex_;
    std::vector<uint32_t> logged_;
};

// ---- the server ------------------------------------------------------------------------------

bool readFile(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    *out = text.str();
    return !out->empty();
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
        : documents_(host, options), functions_(host), accounts_(host, options), handshake_(host.log()),
          activity_(host.log()) {}
    ~ServerImpl() override { shutdown(); }

    bool start(const ServerOptions& options, std::string* error) {
        std::shared_ptr<grpc::ServerCredentials> credentials = serverCredentials(options, error);
        if (!credentials)
            return false;

        grpc::ServerBuilder builder;
        // One host per port: a second one on a port in use fails instead of sharing its clients.
        builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
        builder.AddListeningPort(options.listen, credentials, &port_);
        builder.RegisterService(&documents_);
        builder.RegisterService(&functions_);
        builder.RegisterService(&accounts_);
        builder.RegisterService(&handshake_);
        // Clients keep idle connections alive with pings, so a lost host is noticed.
        builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
        builder.AddChannelArgument(GRPC_ARG_HTTP2_MIN_RECV_PING_INTERVAL_WITHOUT_DATA_MS, 5000);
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
        reporter_ = std::thread([this, period = options.activityPeriod] {
            std::unique_lock lock(reporterMutex_);
            while (!reporterStop_.wait_for(lock, period, [this] { return stopping_; }))
                activity_.report(period);
        });
        return true;
    }

    int port() const override { return port_; }

    ServerStats stats() const override { return documents_.stats(); }

    void shutdown() override {
        if (server_) {
            server_->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2));
            server_->Wait();
            server_.reset();
        }
        {
            std::lock_guard lock(reporterMutex_);
            stopping_ = true;
        }
        reporterStop_.notify_all();
        if (reporter_.joinable())
            reporter_.join();
    }

private:
    DocumentsService documents_;
    FunctionsService functions_;
    AccountsService accounts_;
    HandshakeService handshake_;
    Activity activity_;
    std::mutex reporterMutex_;
    std::condition_variable reporterStop_;
    bool stopping_ = false;
    std::thread reporter_; // sums up the activity once a period
    std::unique_ptr<grpc::Server> server_;
    int port_ = 0;
};

} // namespace

bool checkTransport(const ServerOptions& options, std::string* error) {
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
    return true;
}

bool checkPortFree(const ServerOptions& options, std::string* error) {
    const std::string host = hostOf(options.listen);
    const std::string port = options.listen.substr(options.listen.rfind(':') + 1);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (port == "0" || getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0)
        return true; // gRPC reports an address it cannot resolve
    bool inUse = false;
    for (const addrinfo* a = found; a && !inUse; a = a->ai_next) {
        const int probe = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (probe < 0)
            continue;
        // As the server binds: connections of an earlier host still closing do not count.
        const int on = 1;
        setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        inUse = bind(probe, a->ai_addr, a->ai_addrlen) != 0 && errno == EADDRINUSE;
        close(probe);
    }
    freeaddrinfo(found);
    if (inUse)
        *error = "cannot listen on " + options.listen + ": another program uses the port";
    return !inUse;
}

std::unique_ptr<NetServer> NetServer::start(backend::Host& host, const ServerOptions& options,
                                            std::string* error) {
    auto server = std::make_unique<ServerImpl>(host, options);
    if (!server->start(options, error))
        return nullptr;
    return server;
}

} // namespace net
