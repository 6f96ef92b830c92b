#include "net/server/Activity.h"

#include "net/Wire.h"
#include "net/proto/accounts.pb.h"
#include "net/proto/functions.pb.h"

#include <google/protobuf/io/coded_stream.h>
#include <grpcpp/server_context.h>
#include <grpcpp/support/proto_buffer_reader.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>

namespace net {

namespace {

namespace pb = lexaro::net;

// The verdict times kept for a minute's 99th percentile: a busy minute keeps its latest ones.
constexpr size_t kVerdictSamples = 1 << 16;
// Callers remembered in a minute: the count stops growing there, and says so.
constexpr size_t kMaxCallers = 1 << 17;
// Protocol versions counted apart in a minute; junk handshakes beyond them are summed together.
constexpr size_t kMismatchVersions = 16;

// Names asked for in refused TLS handshakes counted apart in a period; the rest are summed together.
constexpr size_t kRefusedNames = 16;
constexpr std::string_view kNoNameMatch = "No match found for server name: ";

// The TLS refusals gRPC reports in its log, which belongs to the process, not to one server.
struct NameRefusals {
    std::mutex mutex;
    std::map<std::string, uint64_t> byName;
    uint64_t others = 0;
};
NameRefusals& nameRefusals() {
    static NameRefusals refusals;
    return refusals;
}

constexpr const char* kListenMethod = "/lexaro.net.Documents/Listen";
constexpr const char* kCallMethod = "/lexaro.net.Functions/Call";
constexpr const char* kAccountsPrefix = "/lexaro.net.Accounts/";

const char* codeName(grpc::StatusCode code) {
    switch (code) {
    case grpc::StatusCode::INVALID_ARGUMENT:
        return "invalid argument";
    case grpc::StatusCode::UNAUTHENTICATED:
        return "unauthenticated";
    case grpc::StatusCode::PERMISSION_DENIED:
        return "permission denied";
    case grpc::StatusCode::RESOURCE_EXHAUSTED:
        return "resource exhausted";
    case grpc::StatusCode::FAILED_PRECONDITION:
        return "failed precondition";
    case grpc::StatusCode::OUT_OF_RANGE:
        return "out of range";
    default:
        return nullptr; // the host's own failures and cancelled calls are no refusals
    }
}

// "Functions/Call" from "/lexaro.net.Functions/Call".
std::string shortMethod(const char* method) {
    std::string name = method ? method : "";
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

// A function's answer that is no word's verdict: the app's warm-up calls get it.
const std::string& emptyAnswer() {
    static const std::string bytes = encode(docs::Value(docs::Map{}));
    return bytes;
}

// The code of a serialized CallReply and whether its data is more than an empty answer, read in
// place: an asynchronous call's answer reaches the interceptor serialized.
bool scanReply(grpc::ByteBuffer& bytes, int* code, bool* carriesData) {
    grpc::ProtoBufferReader reader(&bytes);
    google::protobuf::io::CodedInputStream in(&reader);
    const std::string& empty = emptyAnswer();
    while (const uint32_t tag = in.ReadTag()) {
        const uint32_t field = tag >> 3;
        uint32_t size = 0;
        uint64_t value = 0;
        switch (tag & 7) {
        case 0: // a varint
            if (!in.ReadVarint64(&value))
                return false;
            if (field == 2)
                *code = int(int32_t(value));
            break;
        case 2: // bytes
            if (!in.ReadVarint32(&size))
                return false;
            if (field == 1 && size == empty.size()) {
                std::string data;
                if (!in.ReadString(&data, int(size)))
                    return false;
                *carriesData = data != empty;
            } else {
                if (field == 1)
                    *carriesData = size > 0;
                if (!in.Skip(int(size)))
                    return false;
            }
            break;
        case 1:
            if (!in.Skip(8))
                return false;
            break;
        case 5:
            if (!in.Skip(4))
                return false;
            break;
        default:
            return false;
        }
    }
    return true;
}

class CallInterceptor final : public grpc::experimental::Interceptor {
public:
    CallInterceptor(Activity& activity, grpc::experimental::ServerRpcInfo* info)
        : activity_(activity), info_(info), method_(info->method() ? info->method() : ""),
          stream_(method_ == kListenMethod) {}
    ~CallInterceptor() override {
        if (counted_ && stream_)
            activity_.streamClosed(peer_);
    }

    void Intercept(grpc::experimental::InterceptorBatchMethods* methods) override {
        using Hook = grpc::experimental::InterceptionHookPoints;
        if (!counted_)
            count();
        if (methods->QueryInterceptionHookPoint(Hook::POST_RECV_MESSAGE) && method_ == kCallMethod) {
            const auto* request = static_cast<const pb::CallRequest*>(methods->GetRecvMessage());
            submission_ = request && request->name() == "submitWordThree";
            received_ = std::chrono::steady_clock::now();
        }
        if (methods->QueryInterceptionHookPoint(Hook::PRE_SEND_MESSAGE))
            readReply(methods);
        if (methods->QueryInterceptionHookPoint(Hook::PRE_SEND_STATUS)) {
            const grpc::Status status = methods->GetSendStatus();
            if (const char* name = codeName(status.error_code()))
                activity_.refused(shortMethod(method_.c_str()) + " " + name);
            else if (verdict_ && status.ok())
                activity_.verdict(std::chrono::steady_clock::now() - received_);
        }
        methods->Proceed();
    }

private:
    // An asynchronous call's context has its peer only once the call is under way, not when its
    // interceptor is made: counted at the first hook, under the connection it came on.
    void count() {
        counted_ = true;
        peer_ = info_->server_context() ? info_->server_context()->peer() : std::string();
        if (stream_)
            activity_.streamOpened(peer_);
        else
            activity_.call(peer_);
    }

    // Refusals that travel inside an answer: a callable's error code, an account's error number.
    // A word's verdict is a successful answer to a submission that carries one: the app's warm-up
    // calls of the same function answer an empty map.
    void readReply(grpc::experimental::InterceptorBatchMethods* methods) {
        const void* message = methods->GetSendMessage();
        if (method_ == kCallMethod) {
            int code = 0;
            bool carriesData = false;
            if (message) {
                const auto* reply = static_cast<const pb::CallReply*>(message);
                code = reply->code();
                carriesData = reply->data() != emptyAnswer();
            } else if (grpc::ByteBuffer* bytes = methods->GetSerializedSendMessage();
                       !bytes || !scanReply(*bytes, &code, &carriesData)) {
                return;
            }
            if (const char* name = codeName(grpc::StatusCode(code)))
                activity_.refused(shortMethod(method_.c_str()) + " " + name);
            verdict_ = submission_ && code == 0 && carriesData;
        } else if (message && method_.rfind(kAccountsPrefix, 0) == 0) {
            if (const int error = static_cast<const pb::AuthReply*>(message)->error())
                activity_.refused(shortMethod(method_.c_str()) + " error " + std::to_string(error));
        }
    }

    Activity& activity_;
    grpc::experimental::ServerRpcInfo* const info_;
    const std::string method_;
    std::string peer_;
    const bool stream_;
    bool counted_ = false;
    bool submission_ = false;
    bool verdict_ = false;
    std::chrono::steady_clock::time_point received_;
};

class CallInterceptorFactory final : public grpc::experimental::ServerInterceptorFactoryInterface {
public:
    explicit CallInterceptorFactory(Activity& activity) : activity_(activity) {}
    grpc::experimental::Interceptor*
    CreateServerInterceptor(grpc::experimental::ServerRpcInfo* info) override {
        return new CallInterceptor(activity_, info);
    }

private:
    Activity& activity_;
};

} // namespace

void Activity::streamOpened(const std::string& peer) {
    std::lock_guard lock(mutex_);
    ++streams_[peer];
}

void Activity::streamClosed(const std::string& peer) {
    std::lock_guard lock(mutex_);
    auto it = streams_.find(peer);
    if (it != streams_.end() && --it->second <= 0)
        streams_.erase(it);
}

void Activity::call(const std::string& peer) {
    std::lock_guard lock(mutex_);
    ++calls_;
    if (callers_.size() < kMaxCallers)
        callers_.insert(peer);
}

void Activity::verdict(std::chrono::steady_clock::duration took) {
    const int64_t micros = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
    std::lock_guard lock(mutex_);
    if (verdictMicros_.size() < kVerdictSamples)
        verdictMicros_.push_back(micros);
    else
        verdictMicros_[verdicts_ % kVerdictSamples] = micros;
    ++verdicts_;
}

void Activity::refused(const std::string& kind) {
    std::lock_guard lock(mutex_);
    ++refused_[kind];
}

void Activity::versionMismatch(uint32_t version) {
    std::lock_guard lock(mutex_);
    if (mismatches_.size() < kMismatchVersions || mismatches_.count(version))
        ++mismatches_[version];
    else
        ++otherMismatches_;
}

bool Activity::takeGrpcLine(std::string_view message) {
    if (!message.starts_with(kNoNameMatch))
        return false;
    std::string_view name = message.substr(kNoNameMatch.size());
    if (name.ends_with('.'))
        name.remove_suffix(1);
    // The client's own text: only what a host name holds, so that it cannot write the line itself.
    std::string shown = clipped(name);
    for (char& c : shown)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_' && c != '*')
            c = '?';
    NameRefusals& refusals = nameRefusals();
    std::lock_guard lock(refusals.mutex);
    if (refusals.byName.size() < kRefusedNames || refusals.byName.count(shown))
        ++refusals.byName[shown];
    else
        ++refusals.others;
    return true;
}

void Activity::report(std::chrono::steady_clock::duration period) {
    {
        NameRefusals& names = nameRefusals();
        std::scoped_lock lock(names.mutex, mutex_);
        for (const auto& [name, count] : names.byName)
            refused_["TLS handshake for the name \"" + name + "\", which the certificate does not carry"] +=
                count;
        if (names.others > 0)
            refused_["TLS handshake for other names the certificate does not carry"] += names.others;
        names.byName.clear();
        names.others = 0;
    }
    std::unique_lock lock(mutex_);
    std::unordered_set<std::string> connections = std::move(callers_);
    for (const auto& [peer, count] : streams_)
        connections.insert(peer);
    const size_t streams = [&] {
        size_t n = 0;
        for (const auto& [peer, count] : streams_)
            n += size_t(count);
        return n;
    }();
    const uint64_t calls = calls_;
    std::vector<int64_t> verdicts = std::move(verdictMicros_);
    const uint64_t verdictCount = verdicts_;
    std::map<std::string, uint64_t> refused = std::move(refused_);
    std::map<uint32_t, uint64_t> mismatches = std::move(mismatches_);
    const uint64_t otherMismatches = std::exchange(otherMismatches_, 0);
    mismatches_.clear();
    callers_.clear();
    calls_ = 0;
    verdictMicros_.clear();
    verdicts_ = 0;
    refused_.clear();
    lock.unlock();

    if (!connections.empty()) {
        const double seconds = std::max(1e-3, std::chrono::duration<double>(period).count());
        char line[256];
        std::snprintf(line, sizeof line, ", %.1f calls/s, ", double(calls) / seconds);
        std::string text = backend::counted(connections.size(), "connection") +
                           (connections.size() >= kMaxCallers ? " or more" : "") + ", " +
                           backend::counted(streams, "stream") + line +
                           backend::counted(verdictCount, "verdict");
        if (!verdicts.empty()) {
            const size_t at = std::min(verdicts.size() - 1, verdicts.size() * 99 / 100);
            std::nth_element(verdicts.begin(), verdicts.begin() + ptrdiff_t(at), verdicts.end());
            std::snprintf(line, sizeof line, ", verdict p99 %.1f ms", double(verdicts[at]) / 1000.0);
            text += line;
        }
        log_.info(backend::LogTopic::Net, text);
    }
    if (!refused.empty()) {
        std::string text = "refused";
        const char* separator = ": ";
        for (const auto& [kind, count] : refused) {
            text += separator + kind + " x" + std::to_string(count);
            separator = ", ";
        }
        log_.info(backend::LogTopic::Net, text);
    }
    if (!mismatches.empty()) {
        std::string text = "version mismatch, this host speaks protocol " + std::to_string(kProtocolVersion);
        for (const auto& [version, count] : mismatches)
            text += ", protocol " + std::to_string(version) + " x" + std::to_string(count) +
                    (version > kProtocolVersion ? " (the host needs updating)" : " (the app needs updating)");
        if (otherMismatches)
            text += ", other protocols x" + std::to_string(otherMismatches);
        log_.warning(backend::LogTopic::Net, text);
    }
}

std::unique_ptr<grpc::experimental::ServerInterceptorFactoryInterface> Activity::interceptor() {
    return std::make_unique<CallInterceptorFactory>(*this);
}

} // namespace net
