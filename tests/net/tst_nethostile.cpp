// A hostile client against the network host on a loopback port: reads without a session, reads
// the app never makes, a rival's words while the game runs, queries without their limit, floods of
// input echoed in errors, listeners and mails without bound, guesses side by side, a second host
// on a port in use, a server stopped under a flood of calls, large writes held by clients that do
// not read, and data files open to others.

#include "backend/Host.h"
#include "backend/functions/Functions.h"
#include "backend/game/Games.h"
#include "docmodel/Path.h"
#include "net/Wire.h"
#include "net/proto/accounts.grpc.pb.h"
#include "net/proto/documents.grpc.pb.h"
#include "net/proto/functions.grpc.pb.h"
#include "net/server/AddressLimits.h"
#include "net/server/FairQueue.h"
#include "net/server/FairShare.h"
#include "net/server/HashingTurns.h"
#include "net/server/HeldRefusals.h"
#include "net/server/ListenHub.h"
#include "net/server/MemoryGiveBack.h"
#include "net/server/NetServer.h"
#include "net/server/ReadQueue.h"
#include "net/server/ReadRules.h"
#include "platform/Preferences.h"
#include "platform/net/NetAuthService.h"
#include "platform/net/NetConnection.h"
#include "platform/net/NetDocumentStore.h"
#include "tests/net/LoopbackClient.h"
#include "tests/net/WordListFile.h"
#include "tests/support/TestMain.h"

#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <condition_variable>
#include <future>
#include <grpcpp/create_channel_posix.h>
#include <grpcpp/grpcpp.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <random>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace pb = lexaro::net;
using namespace std::chrono_literals;

namespace {

// Text that does not compress, so that it travels at its full size.
std::string randomText(std::mt19937& random, size_t size) {
    static const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-";
    std::string text(size, ' ');
    for (char& c : text)
        c = alphabet[random() % alphabet.size()];
    return text;
}

// A read as a client asks it: a document, or a query over a collection.
struct Read {
    bool query = false;
    std::string path;
    std::optional<int64_t> limit;
    std::string filter; // fields, comma-separated, the query asks to equal "g1"
};

struct ReadOutcome {
    grpc::StatusCode code = grpc::StatusCode::OK; // of the one-shot read
    std::string message;
    bool listened = false;          // the listener's first answer was a result, not an error
    std::string listenError;        // or its error
    std::vector<std::string> paths; // what the one-shot read returned
};

pb::QuerySpec specOf(const Read& read) {
    pb::QuerySpec spec;
    spec.set_collection(read.path);
    if (read.limit) {
        spec.set_has_limit(true);
        spec.set_limit(*read.limit);
    }
    for (const QString& field :
         QString::fromStdString(read.filter).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        auto* f = spec.add_equal();
        f->set_field(field.toStdString());
        f->set_value(net::encode(docs::Value(std::string("g1"))));
    }
    return spec;
}

// A channel to the host on `port` whose one connection comes from the loopback address `source`
// (127.x.y.z), as another machine's would; nullptr when the socket cannot be made.
std::shared_ptr<grpc::Channel> channelFrom(uint32_t source, int port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return nullptr;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(source);
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return nullptr;
    }
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return nullptr;
    }
    return grpc::CreateInsecureChannelFromFd("from " + std::to_string(source), socket);
}

// lexaro-host as its own process, stopped when the test ends however it ends.
class HostProcess {
public:
    ~HostProcess() {
        process_.terminate();
        if (!process_.waitForFinished(10000))
            process_.kill();
    }

    // Starts it on a free loopback port; the port, or 0.
    int start(const QString& data, const QString& wordList, const QStringList& options = {}) {
        process_.start(QStringLiteral(LEXARO_HOST_EXECUTABLE),
                       QStringList{"--listen", "127.0.0.1:0", "--data-dir", data, "--word-list", wordList} +
                           options);
        QDeadlineTimer deadline(30s);
        process_.setReadChannel(QProcess::StandardError);
        QByteArray err;
        while (!deadline.hasExpired() && process_.state() != QProcess::NotRunning) {
            process_.waitForReadyRead(100);
            err += process_.readAllStandardError();
            if (const int port = tests::listeningPort(err.toStdString()))
                return port;
        }
        qWarning() << "the host did not start:" << err;
        return 0;
    }

private:
    QProcess process_;
};

// One read of the rules' table, as the player {self}, with {rival} another player and g1 a game.
struct ReadCase {
    const char* name;
    bool query;
    const char* path;
    int limit; // -1: none
    const char* filter;
    bool results; // g1 has its results
    bool allowed;
};

constexpr bool doc = false, query = true, live = false, done = true, yes = true, no = false;
const ReadCase kReadCases[] = {
    {"own record", doc, "users/{self}", -1, "", live, yes},
    {"a rival's record", doc, "users/{rival}", -1, "", live, no},
    {"a rival's recent games", query, "users/{rival}/games", 2, "", live, yes},
    {"recent games without a limit", query, "users/{rival}/games", -1, "", live, no},
    {"recent games over the limit", query, "users/{rival}/games", 3, "", live, no},
    {"own words while the game runs", query, "users/{self}/games2/g1/words", -1, "", live, yes},
    {"a rival's words while the game runs", query, "users/{rival}/games2/g1/words", -1, "", live, no},
    {"a rival's words after the results", query, "users/{rival}/games2/g1/words", -1, "", done, yes},
    {"own analysis", doc, "users/{self}/analysis/g1", -1, "", live, yes},
    {"a rival's analysis before the results", doc, "users/{rival}/analysis/g1", -1, "", live, no},
    {"a rival's analysis after the results", doc, "users/{rival}/analysis/g1", -1, "", done, yes},
    {"a rival's summary", doc, "users/{rival}/statssummary/statssummary", -1, "", live, yes},
    {"a rival's personal statistics", doc, "users/{rival}/advancedstats/personalstats", -1, "", live, yes},
    {"a rival's unique words", doc, "users/{rival}/wordarrayunique/1", -1, "", live, yes},
    {"the newest game", query, "games2", 1, "", live, yes},
    {"every game", query, "games2", -1, "", live, no},
    {"a game", doc, "games2/g1", -1, "", live, yes},
    {"own join marker", doc, "games2/g1/roundscores/{self}", -1, "", live, yes},
    {"a rival's join marker", doc, "games2/g1/roundscores/{rival}", -1, "", live, no},
    {"every join marker of a game", query, "games2/g1/roundscores", -1, "", live, no},
    {"the players of a game", query, "lastonline", -1, "gameID", live, yes},
    {"every player ever online", query, "lastonline", -1, "", live, no},
    {"the players of a game and another filter", query, "lastonline", -1, "gameID,uid", live, no},
    {"players online by another filter", query, "lastonline", -1, "uid", live, no},
    {"a rival's last time online", doc, "lastonline/{rival}", -1, "", live, yes},
    {"a rival's rating outcome", doc, "newleaderboardusers/{rival}/games/g1", -1, "", live, yes},
    {"a rival's rating history", query, "newleaderboardusers/{rival}/leaderboardarray", -1, "", live, yes},
    {"the monthly leaderboards", query, "newleaderboardarray/leaderboardarray/leaderboardarray", -1, "", live,
     yes},
    {"the monthly leaderboards, filtered", query, "newleaderboardarray/leaderboardarray/leaderboardarray", -1,
     "n", live, no},
    {"a game's rating changes", doc, "testRatingDelta/g1", -1, "", live, yes},
    {"the announcements", query, "announcements", 10, "active", live, yes},
    {"the announcements without a limit", query, "announcements", -1, "active", live, no},
    {"every announcement", query, "announcements", 10, "", live, no},
    {"the ad settings", doc, "ads/showads", -1, "", live, yes},
    {"every player", query, "users", -1, "", live, no},
    {"every player, limited", query, "users", 1, "", live, no},
    {"own game marker", doc, "users/{self}/games2/g1", -1, "", live, no},
    {"a collection the app never reads", query, "outbox", -1, "", live, no},
};

// A case's path in the rules' own terms.
std::string patternOf(const char* path) {
    QStringList segments = QString::fromLatin1(path).split(QLatin1Char('/'));
    for (QString& s : segments) {
        if (s == QLatin1String("{self}") || s == QLatin1String("{rival}"))
            s = QStringLiteral("{uid}");
        else if (s == QLatin1String("g1"))
            s = QStringLiteral("{game}");
    }
    return segments.join(QLatin1Char('/')).toStdString();
}

// "{self}" and "{rival}" in a case's path, replaced by the players' ids.
std::string withIds(QString path, const std::string& self, const std::string& rival) {
    return path.replace(QLatin1String("{self}"), QString::fromStdString(self))
        .replace(QLatin1String("{rival}"), QString::fromStdString(rival))
        .toStdString();
}

} // namespace

class TestNetHostile : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(dir_.isValid());
        wordList_ = dir_.filePath(QStringLiteral("words.txt"));
        const char* const kWords[] = {"cat",  "dog",  "bird", "fish", "zebra", "quiz", "jump", "box",  "fox",
                                      "wax",  "king", "lamp", "milk", "nest",  "open", "park", "rain", "star",
                                      "tree", "sun",  "moon", "sky",  "web",   "gym",  "fly",  "hymn", "lynx",
                                      "myth", "pry",  "vex",  "hex",  "jab",   "job",  "bug",  "cup",  "fun",
                                      "hot",  "red",  "bed",  "net",  "bat",   "ink",  "elk"};
        QVERIFY(tests::writeWordList(wordList_, kWords));
        restartHost(backend::ScryptCost{1024, 8, 1});
    }

    void cleanup() {
        server_.reset();
        host_.reset();
    }

    void refusedSessions_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("session");
        for (const char* session : {"none", "forged", "ended", "disabled"})
            for (const char* call : {"GetDocument", "RunQuery", "Listen"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2 session").arg(call, session)))
                    << call << session;
        // Every service gives a token it does not honour the same answer.
        for (const char* session : {"forged", "ended"})
            for (const char* call : {"Call", "Reload", "Link", "DeleteAccount", "SendEmailVerification"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2 session").arg(call, session)))
                    << call << session;
    }

    // Nothing is read without a valid session; a token the host does not honour is refused alike
    // by every service, so a client cannot tell a forged token from an ended one.
    void refusedSessions() {
        QFETCH(QString, call);
        QFETCH(QString, session);
        QVERIFY(host_->store().set("ads/showads", docs::Map{{"showads", true}}).ok());
        const pb::AuthReply player = signInAnonymously();
        std::optional<std::string> token;
        if (session == QLatin1String("forged")) {
            token = std::string(43, 'A');
        } else if (session == QLatin1String("ended")) {
            token = player.session_token();
            QVERIFY(tests::endSession(port_, *token));
        } else if (session == QLatin1String("disabled")) {
            token = player.session_token();
            QVERIFY(host_->accounts().setDisabled(player.account().uid(), true).error == 0);
        }
        grpc::ClientContext context;
        if (token)
            context.AddMetadata(net::kSessionKey, *token);
        grpc::Status status;
        auto documents = pb::Documents::NewStub(channel());
        if (call == QLatin1String("GetDocument")) {
            pb::DocumentRequest request;
            request.set_path("ads/showads");
            pb::DocumentReply reply;
            status = documents->GetDocument(&context, request, &reply);
        } else if (call == QLatin1String("RunQuery")) {
            pb::QueryRequest request;
            *request.mutable_query() = specOf({true, "games2", 1, {}});
            pb::QueryReply reply;
            status = documents->RunQuery(&context, request, &reply);
        } else if (call == QLatin1String("Listen")) {
            auto stream = documents->Listen(&context);
            pb::ListenRequest add;
            add.mutable_add()->set_target_id(1);
            add.mutable_add()->set_document("ads/showads");
            stream->Write(add);
            pb::ListenResponse response;
            QVERIFY(!stream->Read(&response));
            status = stream->Finish();
        } else if (call == QLatin1String("Call")) {
            pb::CallRequest request;
            request.set_name("updateAutoplay");
            request.set_has_data(true);
            request.set_data(net::encode(docs::Map{{"autoPlayChange", false}}));
            pb::CallReply reply;
            status = pb::Functions::NewStub(channel())->Call(&context, request, &reply);
        } else {
            pb::AuthReply reply;
            pb::Credential credential;
            credential.set_email("ann@example.org");
            credential.set_password("long-enough-password");
            auto stub = accounts();
            if (call == QLatin1String("Reload"))
                status = stub->Reload(&context, pb::Empty(), &reply);
            else if (call == QLatin1String("Link"))
                status = stub->Link(&context, credential, &reply);
            else if (call == QLatin1String("DeleteAccount"))
                status = stub->DeleteAccount(&context, pb::Empty(), &reply);
            else
                status = stub->SendEmailVerification(&context, pb::Empty(), &reply);
        }
        QCOMPARE(int(status.error_code()), int(grpc::StatusCode::UNAUTHENTICATED));
        QCOMPARE(status.error_message(), std::string("The session is not valid; sign in again."));
        QVERIFY(host_->accounts().account(player.account().uid()).has_value());
    }

    void readRules_data() {
        QTest::addColumn<int>("index");
        for (size_t i = 0; i < std::size(kReadCases); ++i)
            QTest::newRow(kReadCases[i].name) << int(i);
    }

    // Each document and query the app reads, by its owner and by another player, as one-shot read
    // and as listener: anything else is refused, and a rival's words stay hidden until the results.
    void readRules() {
        QFETCH(int, index);
        const auto [name, query, path, limit, filter, results, allowed] = kReadCases[index];
        const pb::AuthReply self = signInAnonymously();
        const pb::AuthReply rival = signInAnonymously();
        const std::string rivalUid = rival.account().uid();
        for (const std::string& uid : {self.account().uid(), rivalUid})
            QVERIFY(host_->store()
                        .set("users/" + uid + "/games2/g1/words/cat",
                             docs::Map{{"word", "cat"}, {"totalvalue", 3}})
                        .ok());
        docs::Map game{{"gameID", "g1"}};
        if (results)
            game["allranks"] = docs::List{};
        QVERIFY(host_->store().set("games2/g1", game).ok());

        Read read{query, withIds(QString::fromLatin1(path), self.account().uid(), rivalUid),
                  limit < 0 ? std::nullopt : std::optional<int64_t>(limit), filter};
        const ReadOutcome outcome = readAs(self.session_token(), read);
        QCOMPARE(int(outcome.code),
                 int(allowed ? grpc::StatusCode::OK : grpc::StatusCode::PERMISSION_DENIED));
        QCOMPARE(outcome.listened, allowed);
        if (!allowed) {
            QVERIFY(!outcome.message.empty());
            QCOMPARE(outcome.listenError, outcome.message);
        }
        if (allowed && read.path.ends_with("/words"))
            QCOMPARE(outcome.paths.size(), size_t(1));
    }

    // Every pattern of the host's table has an allowed case in the table above, so none is left untried.
    void everyReadRuleIsTried() {
        for (const net::ReadRule& rule : net::readRules()) {
            const bool tried =
                std::any_of(std::begin(kReadCases), std::end(kReadCases), [&](const ReadCase& c) {
                    return c.allowed && c.query == rule.query && patternOf(c.path) == rule.pattern;
                });
            QVERIFY2(tried, std::string(rule.pattern).c_str());
        }
    }

    // A rival's live words, read through a real game: hidden while the game runs, whether asked
    // once or by a listener, and readable once the game's results are written.
    void rivalsWordsAfterTheResults() {
        const pb::AuthReply self = signInAnonymously();
        const pb::AuthReply rival = signInAnonymously();
        const std::string rivalUid = rival.account().uid();
        host_->runDue();
        const auto games = host_->store().query(backend::Query{"games2", {}, "date", 1});
        QCOMPARE(games.size(), size_t(1));
        const std::string game = docs::lastSegment(games.front().path);
        clock_.advance(10s);
        std::optional<std::string> played;
        for (const char* word :
             {"cat",  "dog",  "bird", "fish", "zebra", "quiz", "jump", "box",  "fox", "king",
              "lamp", "milk", "nest", "open", "park",  "rain", "star", "tree", "sun", "moon"}) {
            const auto r = host_->functions().call(
                "submitWordThree", backend::CallContext{rivalUid},
                docs::Value(docs::Map{{"purpose", "wordsubmissionupdated"}, {"word", word}}));
            if (!r.error && r.data.map() && docs::integerOr(*r.data.map(), "totalvalue") > 0) {
                played = word;
                break;
            }
        }
        QVERIFY(played);
        const Read words{true, "users/" + rivalUid + "/games2/" + game + "/words", std::nullopt, {}};
        QCOMPARE(int(readAs(rival.session_token(), words).code), int(grpc::StatusCode::OK));
        const ReadOutcome during = readAs(self.session_token(), words);
        QCOMPARE(int(during.code), int(grpc::StatusCode::PERMISSION_DENIED));
        QVERIFY(!during.listened);

        clock_.advance(backend::kResultsDelay);
        host_->runDue();
        const ReadOutcome after = readAs(self.session_token(), words);
        QCOMPARE(int(after.code), int(grpc::StatusCode::OK));
        QVERIFY(after.listened);
        QCOMPARE(after.paths, std::vector<std::string>{words.path + "/" + *played});
    }

    void errorsQuoteLittleInput_data() {
        QTest::addColumn<QString>("call");
        for (const char* call : {"function", "document", "query", "filter", "listen"})
            QTest::newRow(call) << call;
    }

    // Input as long as the host takes in a refused call comes back as a few dozen characters at most.
    void errorsQuoteLittleInput() {
        QFETCH(QString, call);
        // A call's name may be as long as its payload; reads are a kilobyte at most.
        const std::string flood(call == QLatin1String("function") ? 200 << 10 : 400, 'x');
        const std::string token = signInAnonymously().session_token();
        grpc::ClientContext context;
        context.AddMetadata(net::kSessionKey, token);
        std::string message;
        auto documents = pb::Documents::NewStub(channel());
        if (call == QLatin1String("function")) {
            pb::CallRequest request;
            request.set_name(flood);
            pb::CallReply reply;
            QVERIFY(pb::Functions::NewStub(channel())->Call(&context, request, &reply).ok());
            QCOMPARE(reply.code(), int(backend::Code::NotFound));
            message = reply.message();
        } else if (call == QLatin1String("document")) {
            pb::DocumentRequest request;
            request.set_path(flood);
            pb::DocumentReply reply;
            message = documents->GetDocument(&context, request, &reply).error_message();
        } else if (call == QLatin1String("query") || call == QLatin1String("filter")) {
            pb::QueryRequest request;
            if (call == QLatin1String("query")) {
                *request.mutable_query() = specOf({true, flood, 1, {}});
            } else {
                *request.mutable_query() = specOf({true, "games2", 1, flood});
                request.mutable_query()->mutable_equal(0)->set_value("{");
            }
            pb::QueryReply reply;
            message = documents->RunQuery(&context, request, &reply).error_message();
        } else {
            auto stream = documents->Listen(&context);
            pb::ListenRequest add;
            add.mutable_add()->set_target_id(1);
            add.mutable_add()->set_document(flood + "/" + flood);
            QVERIFY(stream->Write(add));
            pb::ListenResponse response;
            QVERIFY(stream->Read(&response));
            message = response.error();
            context.TryCancel();
        }
        QVERIFY(!message.empty());
        QVERIFY2(message.size() <= 120, message.substr(0, 200).c_str());
    }

    void repeatedFiltersAreRefused_data() {
        QTest::addColumn<bool>("listen");
        QTest::addColumn<QString>("second"); // the second filter's value; the first asks for g1
        QTest::newRow("once, the same value twice") << false << "g1";
        QTest::newRow("once, another value") << false << "g2";
        QTest::newRow("listener, the same value twice") << true << "g1";
        QTest::newRow("listener, another value") << true << "g2";
    }

    // A query naming its filter's field twice is refused, once and as a listener, before the store
    // checks a row: each repeat would cost a comparison per row under the store's lock.
    void repeatedFiltersAreRefused() {
        QFETCH(bool, listen);
        QFETCH(QString, second);
        const pb::AuthReply player = signInAnonymously();
        QVERIFY(host_->store().set("lastonline/" + player.account().uid(), docs::Map{{"gameID", "g1"}}).ok());
        pb::QuerySpec spec = specOf({true, "lastonline", std::nullopt, "gameID,gameID"});
        spec.mutable_equal(1)->set_value(net::encode(docs::Value(second.toStdString())));
        std::string error;
        pb::AddTarget add;
        *add.mutable_query() = spec;
        QVERIFY(!net::targetKey(add, &error));
        QCOMPARE(error, std::string("Queries name a filter's field once, not \"gameID\" again"));

        grpc::ClientContext context;
        context.AddMetadata(net::kSessionKey, player.session_token());
        auto documents = pb::Documents::NewStub(channel());
        if (!listen) {
            pb::QueryRequest request;
            *request.mutable_query() = spec;
            pb::QueryReply reply;
            const grpc::Status status = documents->RunQuery(&context, request, &reply);
            QCOMPARE(status.error_code(), grpc::StatusCode::INVALID_ARGUMENT);
            QCOMPARE(status.error_message(), error);
            return;
        }
        auto stream = documents->Listen(&context);
        pb::ListenRequest request;
        request.mutable_add()->set_target_id(1);
        *request.mutable_add()->mutable_query() = spec;
        pb::ListenResponse response;
        QVERIFY(stream->Write(request) && stream->Read(&response));
        QCOMPARE(response.kind_case(), pb::ListenResponse::kError);
        QVERIFY(!response.error().empty());
        context.TryCancel();
    }

    void requestSizesAreBounded_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("bytes"); // the request's size, about; 0: as the app sends it
        QTest::addColumn<bool>("taken");
        // The old bound: gRPC's 4 MB, which held 131,009 copies of a query's one filter.
        const int fourMegabytes = 4 << 20;
        const int payload = int(backend::kMaxPayloadBytes);
        QTest::newRow("query, the app's") << "query" << 0 << true;
        QTest::newRow("query, a filter twice over") << "query" << (2 << 10) << false;
        QTest::newRow("query, 4 MB") << "query" << fourMegabytes << false;
        QTest::newRow("document, over a kilobyte") << "document" << (2 << 10) << false;
        QTest::newRow("listener, the app's") << "listen" << 0 << true;
        QTest::newRow("listener, over a kilobyte") << "listen" << (2 << 10) << false;
        QTest::newRow("listener, 4 MB") << "listen" << fourMegabytes << false;
        QTest::newRow("word submission, a long game's words") << "function" << payload - (8 << 10) << true;
        QTest::newRow("call, over the payload bound") << "function" << payload + (16 << 10) << false;
        QTest::newRow("sign-in, 4 MB") << "sign-in" << fourMegabytes << false;
    }

    // Requests are bounded by what the app sends, far below gRPC's 4 MB: a read or listener target
    // by a kilobyte, a function call by its payload bound, the accounts calls by that too. A larger
    // one is refused with RESOURCE_EXHAUSTED (a listener's stream ends) before it is read further.
    void requestSizesAreBounded() {
        QFETCH(QString, call);
        QFETCH(int, bytes);
        QFETCH(bool, taken);
        const pb::AuthReply player = signInAnonymously();
        grpc::ClientContext context;
        context.AddMetadata(net::kSessionKey, player.session_token());
        auto documents = pb::Documents::NewStub(channel());
        // The lastonline query with its one filter, asked as often as fits in `bytes`.
        pb::QuerySpec spec = specOf({true, "lastonline", std::nullopt, "gameID"});
        const int filterBytes = int(spec.equal(0).ByteSizeLong()) + 2;
        for (int size = int(spec.ByteSizeLong()) + filterBytes; size < bytes; size += filterBytes)
            *spec.add_equal() = spec.equal(0);
        grpc::Status status;
        if (call == QLatin1String("query")) {
            pb::QueryRequest request;
            *request.mutable_query() = spec;
            pb::QueryReply reply;
            status = documents->RunQuery(&context, request, &reply);
        } else if (call == QLatin1String("document")) {
            pb::DocumentRequest request;
            request.set_path("lastonline/" + std::string(size_t(bytes), 'x'));
            pb::DocumentReply reply;
            status = documents->GetDocument(&context, request, &reply);
        } else if (call == QLatin1String("listen")) {
            auto stream = documents->Listen(&context);
            pb::ListenRequest request;
            request.mutable_add()->set_target_id(1);
            *request.mutable_add()->mutable_query() = spec;
            pb::ListenResponse response;
            if (stream->Write(request) && stream->Read(&response)) {
                QVERIFY2(response.has_query(), response.error().c_str());
                context.TryCancel();
            }
            status = stream->Finish();
        } else if (call == QLatin1String("function")) {
            docs::List played;
            std::string data;
            while (data.size() + 16 < size_t(bytes)) {
                played.emplace_back("word" + std::to_string(played.size()));
                if (played.size() % 64 == 0)
                    data = net::encode(docs::Map{
                        {"purpose", "wordsubmissionupdated"}, {"word", "cat"}, {"answerarray", played}});
            }
            pb::CallRequest request;
            request.set_name("submitWordThree");
            request.set_has_data(true);
            request.set_data(data);
            pb::CallReply reply;
            status = pb::Functions::NewStub(channel())->Call(&context, request, &reply);
        } else {
            pb::Credential credential;
            credential.set_email("ann@example.org");
            credential.set_password(std::string(size_t(bytes), 'p'));
            pb::AuthReply reply;
            status = accounts()->SignIn(&context, credential, &reply);
        }
        if (taken) {
            QVERIFY2(status.ok() || status.error_code() == grpc::StatusCode::CANCELLED,
                     status.error_message().c_str());
        } else {
            QCOMPARE(status.error_code(), grpc::StatusCode::RESOURCE_EXHAUSTED);
        }
        // The host serves on.
        grpc::ClientContext after;
        after.AddMetadata(net::kSessionKey, player.session_token());
        pb::QueryRequest request;
        *request.mutable_query() = specOf({true, "lastonline", std::nullopt, "gameID"});
        pb::QueryReply reply;
        QVERIFY(documents->RunQuery(&after, request, &reply).ok());
    }

    void unreadableRequestsTurnACallerAway_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("bytes"); // each request's size, about
        QTest::newRow("queries of 4 MB, which gRPC reads whole before it refuses them")
            << "query" << (4 << 20);
        QTest::newRow("queries over a kilobyte") << "query" << (2 << 10);
        QTest::newRow("listeners of 4 MB") << "listen" << (4 << 20);
        QTest::newRow("listeners over a kilobyte") << "listen" << (2 << 10);
    }

    // A client that sends read or listener requests the host does not read, two in a minute, is
    // turned away for the rest of the minute: its reads and Listen streams are refused before their
    // requests are read, so that a flood of 4 MB requests retried at once stops costing the host
    // what it reads. Another address is served all along, and the first one again after the minute.
    void unreadableRequestsTurnACallerAway() {
        QFETCH(QString, call);
        QFETCH(int, bytes);
        const pb::AuthReply player = signInAnonymously();
        const uint32_t flooder = 0x7f001401; // 127.0.20.1
        const uint32_t other = 0x7f001501;   // 127.0.21.1, another /24
        pb::QuerySpec oversized = specOf({true, "lastonline", std::nullopt, "gameID"});
        const int filterBytes = int(oversized.equal(0).ByteSizeLong()) + 2;
        for (int size = int(oversized.ByteSizeLong()) + filterBytes; size < bytes; size += filterBytes)
            *oversized.add_equal() = oversized.equal(0);
        const pb::QuerySpec good = specOf({true, "lastonline", std::nullopt, "gameID"});
        // A query, or a listener's first answer, from `source`: the status it ends with.
        const auto ask = [&](uint32_t source, const pb::QuerySpec& spec, bool listen) {
            auto documents = pb::Documents::NewStub(channelFrom(source, port_));
            grpc::ClientContext context;
            context.AddMetadata(net::kSessionKey, player.session_token());
            if (!listen) {
                pb::QueryRequest request;
                *request.mutable_query() = spec;
                pb::QueryReply reply;
                return documents->RunQuery(&context, request, &reply);
            }
            auto stream = documents->Listen(&context);
            pb::ListenRequest request;
            request.mutable_add()->set_target_id(1);
            *request.mutable_add()->mutable_query() = spec;
            pb::ListenResponse response;
            if (!stream->Write(request) || !stream->Read(&response))
                return stream->Finish(); // the host's
            context.TryCancel();
            (void)stream->Finish();
            return response.has_query() ? grpc::Status::OK
                                        : grpc::Status(grpc::StatusCode::UNKNOWN, response.error());
        };
        const bool listen = call == QLatin1String("listen");
        for (int i = 0; i < 2; ++i)
            QCOMPARE(ask(flooder, oversized, listen).error_code(), grpc::StatusCode::RESOURCE_EXHAUSTED);
        for (const bool listener : {false, true}) {
            const grpc::Status refused = ask(flooder, good, listener);
            QCOMPARE(refused.error_code(), grpc::StatusCode::RESOURCE_EXHAUSTED);
            QVERIFY2(refused.error_message().find("sent requests the host does not read") !=
                         std::string::npos,
                     refused.error_message().c_str());
            QVERIFY(ask(other, good, listener).ok());
        }
        clock_.advance(61s);
        QVERIFY(ask(flooder, good, false).ok());
        QVERIFY(ask(flooder, good, true).ok());
    }

    // The app's stream follows the signed-in account: after a sign-out and another sign-in, a
    // listener on the previous player's own record is refused, and the new player's own is served.
    void appStreamFollowsTheAccount() {
        QString error;
        auto connection =
            platform::NetConnection::open(QStringLiteral("127.0.0.1:%1").arg(port_), {}, &error);
        QVERIFY2(connection, qPrintable(error));
        platform::Preferences preferences(true);
        platform::NetAuthService auth(connection, preferences);
        platform::NetDocumentStore store(connection);
        std::optional<QString> uid;
        auto signIn = [&] {
            uid.reset();
            auth.signInAnonymously(
                [&](const std::optional<platform::AuthUser>& user,
                    const std::optional<platform::AuthError>&) { uid = user ? user->uid : QString(); });
            QTRY_VERIFY(uid.has_value());
        };
        signIn();
        const QString first = *uid;
        QVERIFY(!first.isEmpty());
        struct Seen {
            int snapshots = 0;
            std::optional<QString> error;
        };
        Seen own;
        auto listen = [&](const QString& path, Seen& seen) {
            return store.addDocumentListener(path, [&seen](const platform::DocumentSnapshot&,
                                                           const std::optional<platform::StoreError>& e) {
                if (e)
                    seen.error = e->message;
                else
                    ++seen.snapshots;
            });
        };
        auto firstRecord = listen(QStringLiteral("users/") + first, own);
        QTRY_COMPARE(own.snapshots, 1);
        QVERIFY(!own.error);

        QVERIFY(!auth.signOut());
        signIn();
        const QString second = *uid;
        QVERIFY(second != first);
        QTRY_VERIFY(own.error.has_value());
        QVERIFY2(own.error->contains(QLatin1String("owner")), qPrintable(*own.error));
        Seen next;
        auto secondRecord = listen(QStringLiteral("users/") + second, next);
        QTRY_COMPARE(next.snapshots, 1);
        QVERIFY(!next.error);
        firstRecord.remove();
        secondRecord.remove();
    }

    void listenerBounds_data() {
        QTest::addColumn<int>("within"); // streams (or targets) served before one is refused
        QTest::addColumn<bool>("oneConnection");
        QTest::addColumn<bool>("oneSession");
        QTest::addColumn<bool>("targets"); // targets on one stream, not streams
        QTest::newRow("targets on one stream") << 3 << true << true << true;
        QTest::newRow("streams on one connection") << 2 << true << false << false;
        QTest::newRow("streams of one session") << 2 << false << true << false;
        QTest::newRow("streams from one address") << 4 << false << false << false;
    }

    // A client cannot hold listeners without bound: past each bound its stream is ended with
    // RESOURCE_EXHAUSTED, and a stream that ends gives its place back.
    void listenerBounds() {
        QFETCH(int, within);
        QFETCH(bool, oneConnection);
        QFETCH(bool, oneSession);
        QFETCH(bool, targets);
        net::ServerOptions options;
        options.targetsPerStream = 3;
        options.streamsPerConnection = 2;
        options.streamsPerSession = 2;
        options.streamsPerAddress = 4;
        restartServer(options);
        const std::string sharedToken = signInAnonymously().session_token();
        const auto sharedChannel = ownConnection();
        struct Stream {
            grpc::ClientContext context;
            std::unique_ptr<grpc::ClientReaderWriter<pb::ListenRequest, pb::ListenResponse>> io;
            std::shared_ptr<grpc::Channel> channel;
        };
        std::vector<std::unique_ptr<Stream>> streams;
        // Adds a target to the stream; whether its first result came.
        auto served = [](Stream& stream, uint64_t target) {
            pb::ListenRequest add;
            add.mutable_add()->set_target_id(target);
            add.mutable_add()->set_document("ads/showads");
            pb::ListenResponse response;
            return stream.io->Write(add) && stream.io->Read(&response) && response.has_document();
        };
        auto open = [&] {
            auto stream = std::make_unique<Stream>();
            stream->channel = oneConnection ? sharedChannel : ownConnection();
            stream->context.AddMetadata(net::kSessionKey,
                                        oneSession ? sharedToken
                                                   : host_->accounts().createAnonymous().sessionToken);
            stream->io = pb::Documents::NewStub(stream->channel)->Listen(&stream->context);
            streams.push_back(std::move(stream));
            return streams.back().get();
        };
        auto refused = [](Stream& stream) {
            pb::ListenResponse response;
            while (stream.io->Read(&response)) {
            }
            return stream.io->Finish().error_code() == grpc::StatusCode::RESOURCE_EXHAUSTED;
        };
        if (targets) {
            Stream* stream = open();
            for (int i = 0; i < within; ++i)
                QVERIFY(served(*stream, uint64_t(i + 1)));
            QVERIFY(!served(*stream, 99));
            QVERIFY(refused(*stream));
            return;
        }
        for (int i = 0; i < within; ++i)
            QVERIFY(served(*open(), 1));
        Stream* over = open();
        QVERIFY(!served(*over, 1));
        QVERIFY(refused(*over));
        streams.front()->context.TryCancel();
        streams.front()->io->Finish();
        bool servedAgain = false; // the condition is evaluated once more after it holds
        QTRY_VERIFY(servedAgain = servedAgain || served(*open(), 1));
        for (auto& stream : streams)
            stream->context.TryCancel();
    }

    // Targets are added and removed behind the stream's reads: a client that adds and removes them
    // faster than they are registered queues a bounded number of them, then is ended with
    // RESOURCE_EXHAUSTED; either way the others are served on.
    void targetChurnIsBounded() {
        net::ServerOptions options;
        options.targetsPerStream = 3;
        restartServer(options);
        grpc::ClientContext context;
        context.AddMetadata(net::kSessionKey, signInAnonymously().session_token());
        auto churn = pb::Documents::NewStub(ownConnection())->Listen(&context);
        pb::ListenRequest add;
        add.mutable_add()->set_document("ads/showads");
        pb::ListenRequest remove;
        bool written = true;
        for (uint64_t target = 1; target <= 20000 && written; ++target) {
            add.mutable_add()->set_target_id(target);
            remove.set_remove(target);
            written = churn->Write(add) && churn->Write(remove);
        }
        churn->WritesDone();
        pb::ListenResponse response;
        while (churn->Read(&response))
            QVERIFY2(response.kind_case() != pb::ListenResponse::kError, response.error().c_str());
        const grpc::Status status = churn->Finish();
        QVERIFY2(status.ok() || status.error_code() == grpc::StatusCode::RESOURCE_EXHAUSTED,
                 status.error_message().c_str());

        grpc::ClientContext otherContext;
        otherContext.AddMetadata(net::kSessionKey, signInAnonymously().session_token());
        auto other = pb::Documents::NewStub(ownConnection())->Listen(&otherContext);
        add.mutable_add()->set_target_id(1);
        QVERIFY(other->Write(add));
        QVERIFY(other->Read(&response));
        QVERIFY(response.has_document());
        otherContext.TryCancel();
    }

    // A client that never reads while results keep coming is ended once its queue passes the bound;
    // what it held is released, and other clients are served on.
    void slowReaderIsEnded() {
        net::ServerOptions options;
        options.queuedBytesPerStream = 256 << 10;
        restartServer(options);
        const std::string token = signInAnonymously().session_token();
        grpc::ClientContext context;
        context.AddMetadata(net::kSessionKey, token);
        auto stuck = pb::Documents::NewStub(ownConnection())->Listen(&context);
        pb::ListenRequest add;
        add.mutable_add()->set_target_id(1);
        add.mutable_add()->set_document("games2/g1");
        QVERIFY(stuck->Write(add));
        std::mt19937 random(7);
        for (int i = 0; i < 100; ++i)
            QVERIFY(host_->store()
                        .set("games2/g1", docs::Map{{"blob", randomText(random, 200 << 10)}, {"n", i}})
                        .ok());
        QTRY_COMPARE(server_->stats().queuedBytes, uint64_t(0));
        pb::ListenResponse response;
        while (stuck->Read(&response)) {
        }
        QCOMPARE(int(stuck->Finish().error_code()), int(grpc::StatusCode::RESOURCE_EXHAUSTED));
        const Read game{false, "games2/g1", std::nullopt, {}};
        const ReadOutcome other = readAs(signInAnonymously().session_token(), game);
        QCOMPARE(int(other.code), int(grpc::StatusCode::OK));
        QVERIFY(other.listened);
    }

    // Clients that subscribe to a large document and never read hold their turns among the large
    // writes only for a while: a reading client still gets the document.
    void largeWritesOfClientsThatDoNotReadHoldNobodyBack() {
        net::ServerOptions options;
        options.largeWriteBytes = 64 << 10;
        options.largeWriteBudget = 400 << 10; // two of the document at once
        options.largeWriteTurn = std::chrono::milliseconds(300);
        restartServer(options);
        std::mt19937 random(11);
        auto writeLarge = [&](int n) {
            QVERIFY(host_->store()
                        .set("games2/g1", docs::Map{{"blob", randomText(random, 200 << 10)}, {"n", n}})
                        .ok());
        };
        writeLarge(0);
        pb::ListenRequest add;
        add.mutable_add()->set_target_id(1);
        add.mutable_add()->set_document("games2/g1");
        std::vector<std::unique_ptr<grpc::ClientContext>> contexts;
        std::vector<std::unique_ptr<grpc::ClientReaderWriter<pb::ListenRequest, pb::ListenResponse>>> stuck;
        for (int i = 0; i < 4; ++i) {
            contexts.push_back(std::make_unique<grpc::ClientContext>());
            contexts.back()->AddMetadata(net::kSessionKey, signInAnonymously().session_token());
            stuck.push_back(pb::Documents::NewStub(ownConnection())->Listen(contexts.back().get()));
            QVERIFY(stuck.back()->Write(add));
        }
        // More than the transport and the sockets take in for a client that does not read.
        for (int n = 1; n <= 60; ++n)
            writeLarge(n);

        grpc::ClientContext context;
        context.AddMetadata(net::kSessionKey, signInAnonymously().session_token());
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(20));
        auto reader = pb::Documents::NewStub(ownConnection())->Listen(&context);
        QVERIFY(reader->Write(add));
        pb::ListenResponse response;
        QVERIFY(reader->Read(&response));
        QVERIFY(response.has_document());
        QVERIFY(response.document().data().size() >= options.largeWriteBytes);
        context.TryCancel();
        for (auto& c : contexts)
            c->TryCancel();
    }

    // Wrong passwords sent side by side from one address get no more tries than one after another.
    void parallelWrongPasswords() {
        net::ServerOptions options;
        options.failedSignInsPerWindow = 5;
        restartServer(options);
        const auto created = host_->accounts().createAnonymous();
        QVERIFY(host_->accounts().linkEmail(created.account->uid, "ann@example.org", "right-password").ok());
        std::atomic<int> wrong{0};
        std::atomic<int> turnedAway{0}; // by the limit, or by the hashing queue
        std::atomic<int> other{0};
        std::vector<std::thread> guesses;
        guesses.reserve(20);
        for (int i = 0; i < 20; ++i)
            guesses.emplace_back([&, i] {
                grpc::ClientContext context;
                pb::Credential credential;
                credential.set_email("ann@example.org");
                credential.set_password("guess-" + std::to_string(i));
                pb::AuthReply reply;
                const grpc::Status status = accounts()->SignIn(&context, credential, &reply);
                if (status.error_code() == grpc::StatusCode::RESOURCE_EXHAUSTED ||
                    (status.ok() && reply.error() == backend::AuthTooManyRequests))
                    ++turnedAway;
                else if (status.ok() && reply.error() == backend::AuthWrongPassword)
                    ++wrong;
                else
                    ++other;
            });
        for (auto& t : guesses)
            t.join();
        QVERIFY(wrong.load() >= 1);
        QVERIFY2(wrong.load() <= 5, qPrintable(QString::number(wrong.load())));
        QCOMPARE(turnedAway.load(), 20 - wrong.load());
        QCOMPARE(other.load(), 0);
    }

    // Ten wrong passwords from a stranger lock the account for the stranger's address only: its
    // owner, from another address, still signs in with the right password.
    void ownerSignsInPastAStrangersLock() {
        const auto created = host_->accounts().createAnonymous();
        QVERIFY(host_->accounts().linkEmail(created.account->uid, "ann@example.org", "right-password").ok());
        auto signIn = [&](const std::string& address, const std::string& password) {
            grpc::ClientContext context;
            pb::Credential credential;
            credential.set_email("ann@example.org");
            credential.set_password(password);
            pb::AuthReply reply;
            const auto channel = grpc::CreateChannel(address + ":" + std::to_string(port_),
                                                     grpc::InsecureChannelCredentials());
            return pb::Accounts::NewStub(channel)->SignIn(&context, credential, &reply).ok() ? reply.error()
                                                                                             : -1;
        };
        for (int i = 0; i < 10; ++i)
            QCOMPARE(signIn("127.0.0.1", "guess-" + std::to_string(i)), int(backend::AuthWrongPassword));
        QCOMPARE(signIn("127.0.0.1", "right-password"), int(backend::AuthTooManyRequests));
        // A server that has seen no failure from this address takes it as another address.
        restartServer({});
        QCOMPARE(signIn("127.0.0.1", "right-password"), 0);
    }

    void mailLimits_data() {
        QTest::addColumn<bool>("oneAccount");
        QTest::addColumn<int>("within");
        QTest::newRow("reset mails to one account") << true << 3;
        QTest::newRow("reset mails to many accounts from one address") << false << 5;
    }

    // Reset mails are bounded per account and per address: past either, the call fails as too
    // many requests and no mail is written.
    void mailLimits() {
        QFETCH(bool, oneAccount);
        QFETCH(int, within);
        net::ServerOptions options;
        options.mailsPerAccountPerWindow = 3;
        options.mailsPerAddressPerWindow = 5;
        restartServer(options);
        const QString outbox = dir_.filePath(QStringLiteral("outbox-%1").arg(oneAccount));
        host_->accounts().setOutboxDirectory(outbox.toStdString());
        for (int i = 0; i <= within; ++i) {
            const std::string email =
                oneAccount ? "ann@example.org" : "player" + std::to_string(i) + "@example.org";
            const auto created = host_->accounts().createAnonymous();
            if (i == 0 || !oneAccount)
                QVERIFY(host_->accounts().linkEmail(created.account->uid, email, "right-password").ok());
            grpc::ClientContext context;
            pb::EmailRequest request;
            request.set_email(email);
            pb::AuthReply reply;
            QVERIFY(accounts()->SendPasswordReset(&context, request, &reply).ok());
            QCOMPARE(reply.error(), i < within ? 0 : int(backend::AuthTooManyRequests));
        }
        QCOMPARE(QDir(outbox).entryList(QDir::Files).size(), within);
        clock_.advance(2h);
        grpc::ClientContext context;
        pb::EmailRequest request;
        request.set_email("ann@example.org");
        pb::AuthReply reply;
        QVERIFY(accounts()->SendPasswordReset(&context, request, &reply).ok());
        QCOMPARE(reply.error(), oneAccount ? 0 : int(backend::AuthUserNotFound));
    }

    // Calls waiting to hash a password are bounded and shared by turns among addresses: past its
    // places an address is turned away at once, and another address's call is served before the
    // first address's next one.
    void hashingTurnsAreShared() {
        net::HashingTurns turns(3, 2, 2, 0, 1);
        std::mutex mutex;
        std::vector<std::string> served;
        std::promise<void> hashing;
        std::promise<void> release;
        auto call = [&](const std::string& address, const std::string& name) {
            return turns.enter({address, address, name}, [&, name](bool) {
                std::lock_guard lock(mutex);
                served.push_back(name);
            }) == net::HashingTurns::Entry::Queued;
        };
        QCOMPARE(turns.enter({"a", "a", "a0"},
                             [&](bool) {
                                 hashing.set_value();
                                 release.get_future().wait();
                             }),
                 net::HashingTurns::Entry::Queued);
        hashing.get_future().wait();
        QVERIFY(call("a", "a1"));
        QVERIFY(call("a", "a2"));
        QVERIFY(!call("a", "a3")); // its share is taken
        QVERIFY(call("b", "b1"));
        QVERIFY(!call("c", "c1")); // the queue is full
        QCOMPARE(turns.waiting(), size_t(3));
        release.set_value();
        QTRY_COMPARE(turns.waiting(), size_t(0));
        turns.stop();
        // b is a newcomer: it goes first.
        QCOMPARE(served, (std::vector<std::string>{"b1", "a1", "a2"}));
    }

    // A host that stops answers the calls still waiting to hash without hashing them, after the
    // running hash, and turns later ones away.
    void hashingTurnsStop() {
        net::HashingTurns turns(3, 2, 2, 0, 1);
        std::promise<void> hashing;
        std::promise<void> release;
        QCOMPARE(turns.enter({"a", "a", "a0"},
                             [&](bool) {
                                 hashing.set_value();
                                 release.get_future().wait();
                             }),
                 net::HashingTurns::Entry::Queued);
        hashing.get_future().wait();
        std::atomic<int> served{0};
        std::atomic<int> unserved{0};
        for (const char* address : {"a", "b"})
            QVERIFY(turns.enter({address, address, address}, [&](bool s) { ++(s ? served : unserved); }) ==
                    net::HashingTurns::Entry::Queued);
        std::thread stopping([&] { turns.stop(); });
        QTRY_COMPARE(turns.waiting(), size_t(0));
        release.set_value();
        stopping.join();
        QCOMPARE(served.load(), 0);
        QCOMPARE(unserved.load(), 2);
        QCOMPARE(turns.enter({"c", "c", "c"}, [](bool) {}), net::HashingTurns::Entry::Stopped);
    }

    // One-shot reads wait for the read threads in a bounded queue: past its share an address or a
    // session is turned away at once, so that one session cannot take the places of the others
    // behind its address, the last places are kept for addresses with none waiting, and a stop
    // still answers every read queued.
    void readQueueIsBoundedAndShared() {
        using Entry = net::ReadQueue::Entry;
        net::ReadQueue reads(5, 3, 2, 1, 1);
        std::promise<void> release;
        std::atomic<int> answered{0};
        auto read = [&] { ++answered; };
        holdReadThread(reads, "a", release.get_future().share());
        QCOMPARE(reads.enter("a", "s1", read), Entry::Queued);
        QCOMPARE(reads.enter("a", "s1", read), Entry::Queued);
        QCOMPARE(reads.enter("a", "s1", read), Entry::SessionFull);
        QCOMPARE(reads.enter("a", "s2", read), Entry::Queued); // another session behind the address
        QCOMPARE(reads.enter("a", "s3", read), Entry::AddressFull);
        QCOMPARE(reads.enter("b", "s1", read), Entry::SessionFull); // a session's share holds on any address
        QCOMPARE(reads.enter("b", "s4", read), Entry::Queued);
        QCOMPARE(reads.enter("b", "s5", read), Entry::QueueFull); // the last place is kept
        QCOMPARE(reads.enter("c", "s6", read), Entry::Queued);    // for an address with none waiting
        QCOMPARE(reads.enter("d", "s7", read), Entry::QueueFull);
        QCOMPARE(reads.waiting(), size_t(5));
        std::thread stopping([&] { reads.stop(); });
        release.set_value();
        stopping.join();
        QCOMPARE(answered.load(), 5);
        QCOMPARE(reads.waiting(), size_t(0));
        QCOMPARE(reads.enter("e", "s8", read), Entry::Stopped);
    }

    // Reads from many addresses of one /24 take the places that prefix's share allows and no kept
    // place, so a newcomer from another prefix still gets one.
    void readQueueKeepsRoomFromAPrefixFlood() {
        using Entry = net::ReadQueue::Entry;
        net::ReadQueue reads(8, 4, 4, 2, 1);
        std::promise<void> release;
        holdReadThread(reads, "10.0.0.9", release.get_future().share());
        auto read = [] {};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(reads.enter("10.0.0.1", "s1", read), Entry::Queued);
        for (int i = 0; i < 2; ++i)
            QCOMPARE(reads.enter("10.0.0.2", "s2", read), Entry::Queued);
        // None of its own waiting, but its /24's.
        QCOMPARE(reads.enter("10.0.0.3", "s3", read), Entry::QueueFull);
        QCOMPARE(reads.enter("10.0.0.4", "s4", read), Entry::QueueFull);
        QCOMPARE(reads.enter("10.9.0.1", "s5", read), Entry::Queued);
        release.set_value();
        reads.stop();
        QCOMPARE(reads.waiting(), size_t(0));
    }

    // The read threads serve the prefixes in turn, and the addresses of a prefix in turn, so that a
    // flood from one address does not run ahead of another's read that came after it.
    void readQueueServesAddressesInTurn() {
        using Entry = net::ReadQueue::Entry;
        net::ReadQueue reads(16, 8, 8, 0, 1);
        std::promise<void> release;
        holdReadThread(reads, "10.0.9.1", release.get_future().share());
        std::mutex mutex;
        std::vector<std::string> served;
        auto enter = [&](const std::string& address, const std::string& name) {
            return reads.enter(address, name, [&, name] {
                std::lock_guard lock(mutex);
                served.push_back(name);
            });
        };
        for (const char* name : {"a1", "a2", "a3"})
            QCOMPARE(enter("10.0.0.1", name), Entry::Queued);
        QCOMPARE(enter("10.0.1.1", "b1"), Entry::Queued); // another /24
        QCOMPARE(enter("10.0.0.2", "c1"), Entry::Queued); // another address of the first /24
        release.set_value();
        reads.stop();
        QCOMPARE(served, (std::vector<std::string>{"a1", "b1", "c1", "a2", "a3"}));
    }

    void fairShare_data() {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("kept");
        QTest::addColumn<int>("least");
        // In order: "KEY+ASKED=GRANTED" takes one place at a time; "KEY-N" gives N back.
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("a share shrinks as more addresses are busy")
            << 100 << 0 << 1 << QStringList{"10.0.0.1+10=10", "10.0.1.1+60=50", "10.0.2.1+60=33"};
        QTest::newRow("those holding little leave the rest to the others")
            << 100 << 0 << 10 << QStringList{"10.0.0.1+4=4", "10.0.1.1+4=4", "10.0.2.1+100=92"};
        QTest::newRow("the kept places go to those holding little, a few each")
            << 20 << 6 << 2 << QStringList{"10.0.0.1+30=14", "10.0.1.1+5=2", "10.0.2.1+5=2", "10.0.3.1+5=2",
                                           "10.0.4.1+5=0",   "10.0.0.1-3",   "10.0.4.1+5=2", "10.0.0.1+1=0"};
        QTest::newRow("the addresses of a /24 share its share")
            << 30 << 0 << 1 << QStringList{"10.0.0.1+10=10", "10.0.1.1+10=10", "10.0.0.2+10=5"};
        QTest::newRow("the addresses of an IPv6 /56 share its share")
            << 30 << 0 << 1
            << QStringList{"[2001:db8:0:100::]/64+10=10", "[2001:db8:0:200::]/64+10=10",
                           "[2001:db8:0:1ff::]/64+10=5"};
        QTest::newRow("a newcomer of a busy /24 gets no kept place")
            << 10 << 2 << 1 << QStringList{"10.0.0.1+10=8", "10.0.0.2+1=0", "10.0.1.1+1=1"};
        QTest::newRow("trusted clients are each their own prefix")
            << 30 << 0 << 1 << QStringList{"session a+10=10", "session b+10=10", "connection c+10=10"};
    }

    // The places of a host capacity are shared among the addresses and prefixes holding them, with
    // room kept for those holding little; what is given back can be taken again.
    void fairShare() {
        QFETCH(int, capacity);
        QFETCH(int, kept);
        QFETCH(int, least);
        QFETCH(QStringList, steps);
        net::FairShare places{size_t(capacity), size_t(kept), size_t(least)};
        const QRegularExpression step(QStringLiteral("^(.+)(?:\\+(\\d+)=(\\d+)|-(\\d+))$"));
        size_t held = 0;
        for (const QString& text : steps) {
            const auto match = step.match(text);
            QVERIFY2(match.hasMatch(), qPrintable(text));
            const std::string key = match.captured(1).toStdString();
            if (match.capturedLength(4) > 0) {
                for (int i = 0; i < match.captured(4).toInt(); ++i)
                    places.release(key);
                held -= match.captured(4).toUInt();
                QCOMPARE(places.held(), held);
                continue;
            }
            int granted = 0;
            for (int i = 0; i < match.captured(2).toInt(); ++i)
                granted += places.take(key) ? 1 : 0;
            QVERIFY2(granted == match.captured(3).toInt(),
                     qPrintable(text + " granted " + QString::number(granted)));
            held += size_t(granted);
            QCOMPARE(places.held(), held);
        }
    }

    // A caller's read requests are read one at a time, its next ones waiting in order up to a bound
    // and dropped when cancelled, while another caller's are read at once; refusals to turned-away
    // callers are held within their bounds, answered at once past them and when the server stops.
    void readingTurnsAndHeldRefusals() {
        net::ReadingTurns turns(1, 2);
        std::vector<std::string> started;
        const auto start = [&](const std::string& name) {
            return [&started, name] { started.push_back(name); };
        };
        uint64_t second = 0, third = 0, unused = 0;
        QCOMPARE(turns.enter("10.0.0.1", start("a1"), &unused), net::ReadingTurns::Entry::Started);
        QCOMPARE(turns.enter("10.0.0.1", start("a2"), &second), net::ReadingTurns::Entry::Waiting);
        QCOMPARE(turns.enter("10.0.0.1", start("a3"), &third), net::ReadingTurns::Entry::Waiting);
        QCOMPARE(turns.enter("10.0.0.1", start("a4"), &unused), net::ReadingTurns::Entry::Full);
        QCOMPARE(turns.enter("10.0.1.1", start("b1"), &unused), net::ReadingTurns::Entry::Started);
        QVERIFY(turns.drop("10.0.0.1", second));
        QVERIFY(!turns.drop("10.0.0.1", second));
        turns.leave("10.0.0.1");
        QCOMPARE(started, (std::vector<std::string>{"a1", "b1", "a3"}));
        turns.leave("10.0.0.1");
        QCOMPARE(turns.enter("10.0.0.1", start("a5"), &unused), net::ReadingTurns::Entry::Started);

        net::HeldRefusals held(1h, 2, 3);
        int answered = 0;
        const auto answer = [&answered] { ++answered; };
        std::atomic<uint64_t> first = 0;
        held.hold("10.0.0.1", answer, &first);
        held.hold("10.0.0.1", answer);
        held.hold("10.0.0.1", answer); // past its key's bound
        QCOMPARE(answered, 1);
        held.hold("10.0.1.1", answer);
        held.hold("10.0.2.1", answer); // past the host's bound
        QCOMPARE(answered, 2);
        QVERIFY(first != 0);
        held.release(first);
        held.releaseDue(); // none is due within the hour
        QCOMPARE(answered, 3);
        QCOMPARE(held.held(), size_t(2));
        held.stop();
        QCOMPARE(answered, 5);
        held.hold("10.0.3.1", answer);
        QCOMPARE(answered, 6);
    }

    void fairQueue_data() {
        // "KEY/SUBKEY:ITEM" in the order queued; the items the hook holds back; the items taken
        // while it holds them, in order, until none may run.
        QTest::addColumn<QStringList>("queued");
        QTest::addColumn<QStringList>("held");
        QTest::addColumn<QStringList>("served");
        QTest::newRow("keys are served in turn, a key's items in order")
            << QStringList{"a/a:a1", "a/a:a2", "a/a:a3", "b/b:b1", "c/c:c1"} << QStringList{}
            << QStringList{"a1", "b1", "c1", "a2", "a3"};
        QTest::newRow("the keys of a key are served in turn within its turn")
            << QStringList{"a/s:1", "a/s:2", "a/t:3", "b/u:4", "b/u:5"} << QStringList{}
            << QStringList{"1", "4", "3", "5", "2"};
        QTest::newRow("a held item leaves its turn to the key's next item")
            << QStringList{"a/a:a1", "a/a:a2", "b/b:b1", "a/a:a3"} << QStringList{"a1"}
            << QStringList{"a2", "b1", "a3"};
        QTest::newRow("a key with only held items keeps its place in the turns")
            << QStringList{"a/a:a1", "b/b:b1", "b/b:b2", "c/c:c1"} << QStringList{"a1"}
            << QStringList{"b1", "c1", "b2"};
    }

    // Held items wait, in the order they came, for a take that lets them run.
    void fairQueue() {
        QFETCH(QStringList, queued);
        QFETCH(QStringList, held);
        QFETCH(QStringList, served);
        net::FairQueueBy<std::string, net::FairQueue<std::string, QString>> queue;
        QStringList heldInOrder;
        for (const QString& text : queued) {
            const auto item = text.section(QLatin1Char(':'), 1);
            const auto keys = text.section(QLatin1Char(':'), 0, 0);
            queue.push(keys.section(QLatin1Char('/'), 0, 0).toStdString(),
                       keys.section(QLatin1Char('/'), 1).toStdString(), item);
            if (held.contains(item))
                heldInOrder << item;
        }
        QStringList taken;
        while (auto item = queue.take([&](const QString& i) { return !held.contains(i); }))
            taken << *item;
        QCOMPARE(taken, served);
        QCOMPARE(queue.size(), size_t(heldInOrder.size()));
        taken.clear();
        while (auto item = queue.take())
            taken << *item;
        QCOMPARE(taken, heldInOrder);
        QVERIFY(queue.empty());
    }

    // Streams that end in a crowd give their memory back in few trims: one at once, then at most
    // one an interval for all that end within it.
    void memoryGivenBackInFewTrims() {
        net::MemoryGiveBack memory;
        memory.request();
        QTRY_COMPARE(memory.trims(), 1);
        for (int i = 0; i < 100; ++i)
            memory.request();
        QCOMPARE(memory.trims(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(memory.trims(), 2, 10000);
    }

    void servedBehindAHashingFlood_data() {
        QTest::addColumn<bool>("link"); // a link of a password to the caller's account, not a sign-in
        QTest::newRow("a correct sign-in") << false;
        QTest::newRow("a password linked") << true;
    }

    // A flood of sign-ins from one address takes its own places in the hashing queue and no more:
    // its excess is refused at once, and another address's call that hashes is served behind it.
    void servedBehindAHashingFlood() {
        QFETCH(bool, link);
        // Hashes slow enough that the flood's calls wait for each other.
        restartHost(backend::ScryptCost{1u << 15, 8, 1});
        const auto created = host_->accounts().createAnonymous();
        QVERIFY(host_->accounts().linkEmail(created.account->uid, "ann@example.org", "right-password").ok());
        const auto target = host_->accounts().createAnonymous();
        QVERIFY(host_->accounts().linkEmail(target.account->uid, "eve@example.org", "eves-password").ok());
        // The flood comes from another loopback address than the caller's 127.0.0.1.
        const auto floodChannel = channelFrom(0x7f000002, port_);
        QVERIFY(floodChannel);
        const auto flooding = pb::Accounts::NewStub(floodChannel);
        constexpr int kFlood = 20; // more than the whole queue holds
        grpc::CompletionQueue queue;
        struct FloodCall {
            grpc::ClientContext context;
            pb::Credential credential;
            pb::AuthReply reply;
            grpc::Status status;
            std::unique_ptr<grpc::ClientAsyncResponseReader<pb::AuthReply>> call;
        };
        std::vector<FloodCall> flood(kFlood);
        for (int i = 0; i < kFlood; ++i) {
            FloodCall& f = flood[size_t(i)];
            f.credential.set_email("eve@example.org");
            f.credential.set_password("guess-" + std::to_string(i));
            f.call = flooding->AsyncSignIn(&f.context, f.credential, &queue);
            f.call->Finish(&f.reply, &f.status, &f);
        }
        // Once one is refused, the flood's share of the queue is full.
        int finished = 0;
        int refused = 0;
        int other = 0; // neither refused nor answered as wrong guesses
        auto next = [&] {
            void* tag = nullptr;
            bool ok = false;
            if (!queue.Next(&tag, &ok))
                return;
            const auto* f = static_cast<FloodCall*>(tag);
            ++finished;
            if (f->status.error_code() == grpc::StatusCode::RESOURCE_EXHAUSTED)
                ++refused;
            else if (!f->status.ok() || (f->reply.error() != backend::AuthWrongPassword &&
                                         f->reply.error() != backend::AuthTooManyRequests))
                ++other;
        };
        while (refused == 0 && finished < kFlood)
            next();
        QVERIFY(refused > 0);

        const auto caller = accounts();
        grpc::ClientContext context;
        pb::Credential credential;
        pb::AuthReply reply;
        grpc::Status status;
        if (link) {
            const auto anonymous = host_->accounts().createAnonymous();
            context.AddMetadata(net::kSessionKey, anonymous.sessionToken);
            credential.set_email("bob@example.org");
            credential.set_password("bobs-password");
            status = caller->Link(&context, credential, &reply);
        } else {
            credential.set_email("ann@example.org");
            credential.set_password("right-password");
            status = caller->SignIn(&context, credential, &reply);
        }
        QVERIFY2(status.ok(), status.error_message().c_str());
        QCOMPARE(reply.error(), 0);
        QCOMPARE(reply.account().email(), link ? "bob@example.org" : "ann@example.org");
        while (finished < kFlood)
            next();
        QCOMPARE(other, 0);
        queue.Shutdown();
    }

    void addressesOfOneSlash64_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("two addresses of one /64") << "ipv6:[2001:db8:1:2::1]:5000"
                                                  << "ipv6:[2001:db8:1:2:ff::9]:443" << true;
        QTest::newRow("neighbouring /64s") << "ipv6:[2001:db8:1:2::1]:5000"
                                           << "ipv6:[2001:db8:1:3::1]:5000" << false;
        QTest::newRow("an IPv4 client of a dual-stack port") << "ipv6:[::ffff:192.0.2.1]:5000"
                                                             << "ipv4:192.0.2.1:6000" << true;
        QTest::newRow("two IPv4 clients of a dual-stack port") << "ipv6:[::ffff:192.0.2.1]:5000"
                                                               << "ipv6:[::ffff:192.0.2.2]:5000" << false;
    }

    // One holder of a /64 counts as one address in every per-address limit.
    void addressesOfOneSlash64() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(net::peerAddress(a.toStdString()) == net::peerAddress(b.toStdString()), same);
    }

    void limitKeys_data() {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<int>("seen"); // net::SessionSeen
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("prefix");
        const int none = int(net::SessionSeen::None), valid = int(net::SessionSeen::Valid),
                  notValid = int(net::SessionSeen::NotValid);
        QTest::newRow("an untrusted address with a session") << "ipv4:192.0.2.7:5000" << valid << "192.0.2.7"
                                                             << "192.0.2.0/24";
        QTest::newRow("a trusted client's checked session") << "ipv4:10.1.2.3:5000" << valid << "session t"
                                                            << "10.1.2.0/24";
        QTest::newRow("a trusted client without a session")
            << "ipv4:10.1.2.3:5000" << none << "connection ipv4:10.1.2.3:5000"
            << "10.1.2.0/24";
        QTest::newRow("a trusted client's made-up token") << "ipv4:10.1.2.3:5000" << notValid << "10.1.2.3"
                                                          << "10.1.2.0/24";
        QTest::newRow("a mapped IPv4 address of a trusted network")
            << "ipv6:[::ffff:10.1.2.3]:5000" << valid << "session t"
            << "10.1.2.0/24";
        QTest::newRow("an IPv6 address by its /64 and /56")
            << "ipv6:[2001:db8:1:2ff:5::1]:443" << valid << "[2001:db8:1:2ff::]/64"
            << "[2001:db8:1:200::]/56";
        QTest::newRow("the IPv6 loopback address") << "ipv6:[::1]:443" << none << "[::1]"
                                                   << "[::1]";
    }

    // A per-address limit counts a trusted network's client by its session only once the host has
    // found it valid; the hashing places are shared by networks of one holder too.
    void limitKeys() {
        QFETCH(QString, peer);
        QFETCH(int, seen);
        QFETCH(QString, key);
        QFETCH(QString, prefix);
        const std::vector<std::string> trusted{"10.1.0.0/16"};
        QCOMPARE(
            QString::fromStdString(net::limitKey(peer.toStdString(), "t", net::SessionSeen(seen), trusted)),
            key);
        QCOMPARE(QString::fromStdString(net::peerPrefix(peer.toStdString())), prefix);
    }

    // A second host on a port in use stops with code 2 and one line naming the address, instead
    // of sharing the port's new connections with the first.
    void oneHostPerPort() {
        HostProcess first;
        const int port = first.start(dir_.filePath(QStringLiteral("first")), wordList_);
        QVERIFY(port > 0);
        QProcess second;
        const QString address = QStringLiteral("127.0.0.1:%1").arg(port);
        second.start(QStringLiteral(LEXARO_HOST_EXECUTABLE),
                     {"--listen", address, "--data-dir", dir_.filePath(QStringLiteral("second")),
                      "--word-list", wordList_});
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitCode(), 2);
        const QByteArray err = second.readAllStandardError();
        QCOMPARE(err.count('\n'), 1);
        QVERIFY2(err.contains(address.toUtf8()), err.constData());
    }

    // A server that cannot listen gives up at once and leaves nothing waiting for calls behind it,
    // while the one on the port goes on answering.
    void serverOnAPortInUseGivesUp() {
        net::ServerOptions options;
        options.listen = "127.0.0.1:" + std::to_string(port_);
        std::string error;
        QVERIFY(!net::NetServer::start(*host_, options, &error));
        QVERIFY2(error.find("cannot listen") != std::string::npos, error.c_str());
        QVERIFY(!signInAnonymously().session_token().empty());
    }

    // A server that stops while calls and listener streams pour in, or at once after it started,
    // stops cleanly: the calls it took are answered, the others fail on the client's side, and a
    // new server on the same host serves again.
    void serverStopsUnderAFloodOfCalls() {
        const std::string token = signInAnonymously().session_token();
        std::atomic<int> port{port_};
        std::atomic<bool> flooding{true};
        std::atomic<int> answered{0};
        struct Clients {
            std::atomic<bool>& flooding;
            std::vector<std::thread> threads;
            ~Clients() {
                flooding = false;
                for (auto& thread : threads)
                    thread.join();
            }
        } clients{flooding, {}};
        // Half the clients call a function, the others open listener streams one after another.
        for (int i = 0; i < 4; ++i)
            clients.threads.emplace_back([&, listens = i % 2 == 1] {
                int on = 0;
                std::shared_ptr<grpc::Channel> channel;
                while (flooding) {
                    if (on != port) { // the next server
                        on = port;
                        channel = tests::loopbackChannel(on);
                    }
                    grpc::ClientContext context;
                    context.AddMetadata(net::kSessionKey, token);
                    context.set_deadline(std::chrono::system_clock::now() + 5s);
                    if (listens) {
                        auto stream = pb::Documents::NewStub(channel)->Listen(&context);
                        pb::ListenRequest add;
                        add.mutable_add()->set_target_id(1);
                        add.mutable_add()->set_document("ads/showads");
                        pb::ListenResponse response;
                        if (stream->Write(add) && stream->Read(&response) &&
                            response.kind_case() == pb::ListenResponse::kDocument)
                            ++answered;
                        context.TryCancel();
                        continue;
                    }
                    pb::CallRequest request;
                    request.set_name("noSuchFunction");
                    pb::CallReply reply;
                    if (pb::Functions::NewStub(channel)->Call(&context, request, &reply).ok() &&
                        reply.code() == int(backend::Code::NotFound))
                        ++answered;
                }
            });
        // Most servers stop as soon as they have started, the others once they have answered.
        for (int round = 0; round < 100; ++round) {
            if (round % 4 == 3) {
                const int before = answered;
                QTRY_VERIFY(answered > before);
            }
            restartServer({});
            port = port_;
        }
    }

    // While the host runs, every file and folder under its data directory is its owner's alone.
    void dataOwnerOnlyWhileRunning() {
        HostProcess host;
        const QString data = dir_.filePath(QStringLiteral("running"));
        QVERIFY(host.start(data, wordList_) > 0);
        int seen = 0;
        QDirIterator it(data, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                QFile::WriteOther | QFile::ExeOther;
            QVERIFY2(!(info.permissions() & others), qPrintable(info.filePath()));
            ++seen;
        }
        QVERIFY(seen > 3);
    }

    // --- Sign-ins, address counters, e-mail addresses and the operator's limits ---

    void hashingKeepsAPlaceForANewcomer_data() {
        QTest::addColumn<int>("busy");     // addresses, each of a /24 of its own
        QTest::addColumn<int>("accounts"); // of the busy addresses, signed in by turns
        // Else the newcomer comes once every busy address has had an answer, refused or not, most
        // of them without a hash yet, and one more sign-in was served.
        QTest::addColumn<bool>("everyHashed");
        QTest::newRow("a dozen addresses that have hashed") << 12 << 12 << true;
        QTest::newRow("more addresses than hashes in a while") << 200 << 30 << false;
    }

    // Addresses keeping two right sign-ins each in flight, and trying again at once when turned
    // away, hold every place busy addresses may take, not the places kept for newcomers, however
    // many they are: an attempt turned away counts, so none of them is a newcomer again while it
    // keeps trying. A fresh address's right sign-in is served.
    void hashingKeepsAPlaceForANewcomer() {
        QFETCH(int, busy);
        QFETCH(int, accounts);
        QFETCH(bool, everyHashed);
        restartHost(backend::ScryptCost{1u << 15, 8, 1});
        net::ServerOptions options;
        options.passwordChecksPerAddressPerWindow = 1 << 20;
        options.passwordChecksPerAccountPerWindow = 1 << 20;
        restartServer(options);
        for (int i = 0; i <= accounts; ++i)
            QVERIFY(host_->accounts()
                        .linkEmail(host_->accounts().createAnonymous().account->uid,
                                   "player" + std::to_string(i) + "@example.org", "right-password")
                        .ok());
        struct Call {
            int address = 0;
            grpc::ClientContext context;
            pb::Credential credential;
            pb::AuthReply reply;
            grpc::Status status;
            std::unique_ptr<grpc::ClientAsyncResponseReader<pb::AuthReply>> call;
        };
        std::vector<std::unique_ptr<pb::Accounts::Stub>> stubs;
        for (int i = 0; i < busy; ++i) {
            const auto from = channelFrom(0x7f100001 + (uint32_t(i) << 8), port_);
            QVERIFY(from);
            stubs.push_back(pb::Accounts::NewStub(from));
        }
        grpc::CompletionQueue queue;
        auto send = [&](int address) {
            auto* c = new Call;
            c->address = address;
            c->credential.set_email("player" + std::to_string(1 + address % accounts) + "@example.org");
            c->credential.set_password("right-password");
            c->call = stubs[size_t(address)]->AsyncSignIn(&c->context, c->credential, &queue);
            c->call->Finish(&c->reply, &c->status, c);
        };
        std::atomic<bool> stopping{false};
        std::atomic<int> refused{0};
        std::atomic<int> signedInAll{0};
        std::vector<std::atomic<int>> signedIn(static_cast<size_t>(busy));
        std::vector<std::atomic<int>> answered(static_cast<size_t>(busy));
        std::atomic<int> other{0};
        std::thread busyThread([&] {
            int inFlight = 0;
            for (int i = 0; i < busy; ++i, inFlight += 2)
                send(i), send(i);
            void* tag = nullptr;
            bool ok = false;
            while (inFlight > 0 && queue.Next(&tag, &ok)) {
                std::unique_ptr<Call> c(static_cast<Call*>(tag));
                --inFlight;
                if (c->status.error_code() == grpc::StatusCode::RESOURCE_EXHAUSTED)
                    ++refused;
                else if (c->status.ok() && c->reply.error() == 0)
                    ++signedIn[size_t(c->address)], ++signedInAll;
                else
                    ++other;
                ++answered[size_t(c->address)];
                if (!stopping) {
                    if (c->status.error_code() == grpc::StatusCode::RESOURCE_EXHAUSTED)
                        std::this_thread::sleep_for(5ms);
                    send(c->address);
                    ++inFlight;
                }
            }
        });
        auto every = [](const std::vector<std::atomic<int>>& counts) {
            return std::all_of(counts.begin(), counts.end(), [](const auto& n) { return n > 0; });
        };
        if (everyHashed) {
            // Every busy address has hashed, so none is a newcomer any longer, and their share of
            // the queue is full once one of their calls is refused after that.
            QTRY_VERIFY_WITH_TIMEOUT(every(signedIn), 60000);
            const int refusedBefore = refused;
            QTRY_VERIFY_WITH_TIMEOUT(refused.load() > refusedBefore, 60000);
        } else {
            // Every busy address has tried, and the newcomers' calls among theirs, served first,
            // have been served.
            QTRY_VERIFY_WITH_TIMEOUT(every(answered), 60000);
            const int signedInBefore = signedInAll;
            QTRY_VERIFY_WITH_TIMEOUT(signedInAll.load() > signedInBefore, 60000);
        }
        const auto newcomer = channelFrom(0x7f110001, port_);
        QVERIFY(newcomer);
        grpc::ClientContext context;
        pb::Credential credential;
        credential.set_email("player0@example.org");
        credential.set_password("right-password");
        pb::AuthReply reply;
        const grpc::Status status = pb::Accounts::NewStub(newcomer)->SignIn(&context, credential, &reply);
        stopping = true;
        busyThread.join();
        queue.Shutdown();
        QVERIFY2(status.ok(), status.error_message().c_str());
        QCOMPARE(reply.error(), 0);
        QCOMPARE(other.load(), 0);
    }

    // On two hashing threads, an account's second call waits for its first while another
    // account's later call runs; an address that has tried lately cannot take the places kept for
    // newcomers.
    void hashingTurnsOneHashAnAccountAndKeptPlaces() {
        using Entry = net::HashingTurns::Entry;
        net::HashingTurns turns(4, 2, 2, 2, 2);
        std::promise<void> release;
        const std::shared_future<void> released = release.get_future().share();
        std::promise<void> annHashing;
        std::promise<void> bobHashing;
        std::atomic<bool> annAgain{false};
        QCOMPARE(turns.enter({"a", "a", "ann"},
                             [&](bool) {
                                 annHashing.set_value();
                                 released.wait();
                             }),
                 Entry::Queued);
        annHashing.get_future().wait();
        QCOMPARE(turns.enter({"b", "b", "ann"}, [&](bool served) { annAgain = served; }), Entry::Queued);
        QCOMPARE(turns.enter({"c", "c", "bob"},
                             [&](bool) {
                                 bobHashing.set_value();
                                 released.wait();
                             }),
                 Entry::Queued);
        bobHashing.get_future().wait();
        QCOMPARE(turns.waiting(), size_t(1)); // ann's second call, passed by bob's
        QCOMPARE(turns.enter({"a", "a", "x"}, [](bool) {}), Entry::Queued);
        QCOMPARE(turns.enter({"a", "a", "y"}, [](bool) {}), Entry::QueueFull); // the rest is kept
        QCOMPARE(turns.enter({"d", "d", "z"}, [](bool) {}), Entry::Queued);
        QCOMPARE(turns.enter({"e", "e", "w"}, [](bool) {}), Entry::Queued);
        QCOMPARE(turns.enter({"f", "f", "v"}, [](bool) {}), Entry::QueueFull);
        release.set_value();
        QTRY_VERIFY(annAgain.load());
        QTRY_COMPARE(turns.waiting(), size_t(0));
    }

    void hashingShares_data() {
        QTest::addColumn<QList<int>>("bounds"); // places, per address, per network, kept
        // Steps, by "; ": "address network account=Entry" enters, "!address network" is an attempt
        // turned away before, "+account" a right password of the account.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("served"); // the accounts, in the order served
        QTest::newRow("a newcomer before addresses turned away earlier")
            << QList<int>{4, 2, 4, 2}
            << "!a A; !b B; a A a1=Queued; b B b1=Queued; a A a2=QueueFull; c C c1=Queued"
            << "c1 a1 b1";
        QTest::newRow("an account signed in lately is no newcomer")
            << QList<int>{3, 2, 4, 1}
            << "+ann; a A a1=Queued; b B b1=Queued; c C ann=QueueFull; d D bob=Queued"
            << "a1 b1 bob";
        QTest::newRow("one network's addresses share its places")
            << QList<int>{16, 2, 3, 0}
            << "a N a1=Queued; b N b1=Queued; c N c1=Queued; d N d1=NetworkFull; e E e1=Queued"
            << "a1 e1 b1 c1";
        QTest::newRow("an address's share shrinks as more are busy")
            << QList<int>{6, 2, 4, 0}
            << "a A a1=Queued; b B b1=Queued; c C c1=Queued; a A a2=Queued; d D d1=Queued; "
               "a A a3=AddressFull; b B b2=AddressFull"
            << "a1 b1 c1 d1 a2";
    }

    // The hashing places are shared among addresses and their networks, each share shrinking as
    // more are busy, and the kept places and the first turns go to newcomers only: no attempt of
    // the address or its network in the window, refused ones included, and no sign-in of the account.
    void hashingShares() {
        QFETCH(QList<int>, bounds);
        QFETCH(QString, steps);
        QFETCH(QString, served);
        using Entry = net::HashingTurns::Entry;
        const std::map<QString, Entry> entries{{"Queued", Entry::Queued},
                                               {"QueueFull", Entry::QueueFull},
                                               {"AddressFull", Entry::AddressFull},
                                               {"NetworkFull", Entry::NetworkFull}};
        net::HashingTurns turns{size_t(bounds[0]), size_t(bounds[1]), size_t(bounds[2]), size_t(bounds[3]),
                                1};
        std::promise<void> hashing;
        std::promise<void> release;
        QCOMPARE(turns.enter({"other", "other", "other"},
                             [&](bool) {
                                 hashing.set_value();
                                 release.get_future().wait();
                             }),
                 Entry::Queued);
        hashing.get_future().wait();
        std::mutex mutex;
        QStringList order;
        for (const QString& step : steps.split(QStringLiteral("; "))) {
            const QStringList words = step.mid(step.startsWith('!') || step.startsWith('+')).split(' ');
            if (step.startsWith('!')) {
                turns.attempted(words[0].toStdString(), words[1].toStdString());
                continue;
            }
            if (step.startsWith('+')) {
                turns.signedIn(words[0].toStdString());
                continue;
            }
            const QStringList call = words[2].split('=');
            const Entry entry =
                turns.enter({words[0].toStdString(), words[1].toStdString(), call[0].toStdString()},
                            [&, account = call[0]](bool) {
                                std::lock_guard lock(mutex);
                                order << account;
                            });
            QVERIFY2(entry == entries.at(call[1]), qPrintable(step));
        }
        release.set_value();
        QTRY_COMPARE(turns.waiting(), size_t(0));
        turns.stop();
        QCOMPARE(order.join(' '), served);
    }

    void passwordChecksCount_data() {
        QTest::addColumn<bool>("oneAddress"); // else one address for each sign-in
        QTest::addColumn<QString>("limit");   // what the refusal names
        QTest::newRow("right passwords from one address") << true << "password checks from this address";
        QTest::newRow("right passwords to one account from many addresses")
            << false << "sign-ins to this account";
    }

    // A right password counts like a wrong one, per address and per account: past either limit the
    // sign-in is refused, naming the limit, until the window has passed.
    void passwordChecksCount() {
        QFETCH(bool, oneAddress);
        QFETCH(QString, limit);
        net::ServerOptions options;
        options.passwordChecksPerAddressPerWindow = oneAddress ? 3 : 1000;
        options.passwordChecksPerAccountPerWindow = oneAddress ? 1000 : 3;
        restartServer(options);
        QVERIFY(host_->accounts()
                    .linkEmail(host_->accounts().createAnonymous().account->uid, "ann@example.org",
                               "right-password")
                    .ok());
        auto signIn = [&](uint32_t source) { return signInFrom(source, "right-password"); };
        for (uint32_t i = 1; i <= 3; ++i)
            QCOMPARE(signIn(oneAddress ? 0x7f000701 : 0x7f000700 + i).error(), 0);
        const pb::AuthReply refused = signIn(oneAddress ? 0x7f000701 : 0x7f000704);
        QCOMPARE(refused.error(), int(backend::AuthTooManyRequests));
        QVERIFY2(QString::fromStdString(refused.message()).contains(limit), refused.message().c_str());
        clock_.advance(16min);
        QCOMPARE(signIn(oneAddress ? 0x7f000701 : 0x7f000704).error(), 0);
    }

    // Addresses without failures of their own, however many, share a few tries of a locked
    // account; its owner still gets in through the reset mail.
    void rotatingAddressesAgainstALockedAccount() {
        const QString outbox = dir_.filePath(QStringLiteral("outbox-rotating"));
        host_->accounts().setOutboxDirectory(outbox.toStdString());
        QVERIFY(host_->accounts()
                    .linkEmail(host_->accounts().createAnonymous().account->uid, "ann@example.org",
                               "right-password")
                    .ok());
        int checked = 0;
        for (uint32_t i = 1; i <= 40; ++i) {
            const pb::AuthReply reply = signInFrom(0x7f000900 + i, "guess-" + std::to_string(i));
            if (reply.error() == backend::AuthWrongPassword)
                ++checked;
            else
                QVERIFY2(reply.error() == backend::AuthTooManyRequests &&
                             QString::fromStdString(reply.message()).contains(QLatin1String("locked")),
                         reply.message().c_str());
        }
        QCOMPARE(checked, 13); // the lock's ten, and three more for everyone else
        QCOMPARE(signInFrom(0x7f000a01, "right-password").error(), int(backend::AuthTooManyRequests));

        const auto owner = pb::Accounts::NewStub(channelFrom(0x7f000a02, port_));
        {
            grpc::ClientContext context;
            pb::EmailRequest request;
            request.set_email("ann@example.org");
            pb::AuthReply reply;
            QVERIFY(owner->SendPasswordReset(&context, request, &reply).ok());
            QCOMPARE(reply.error(), 0);
        }
        const QStringList mails = QDir(outbox).entryList(QDir::Files);
        QCOMPARE(mails.size(), 1);
        QFile mail(QDir(outbox).filePath(mails.first()));
        QVERIFY(mail.open(QIODevice::ReadOnly));
        const QString code = QRegularExpression(QStringLiteral("oobCode=([A-Za-z0-9_-]+)"))
                                 .match(QString::fromUtf8(mail.readAll()))
                                 .captured(1);
        QVERIFY(!code.isEmpty());
        grpc::ClientContext context;
        pb::ActionCode reset;
        reset.set_code(code.toStdString());
        reset.set_new_password("new-password");
        pb::AuthReply reply;
        QVERIFY(owner->ResetPassword(&context, reset, &reply).ok());
        QCOMPARE(reply.error(), 0);
        QCOMPARE(signInFrom(0x7f000a03, "new-password").error(), 0);
    }

    // Strangers rotating addresses lock an account, but not for its owner: the owner's session
    // signs in again without a password check, and the owner's right password gets in from a
    // network the account signed in from, which has a bounded number of wrong tries of its own.
    void ownerKeepsALockedAccount() {
        net::ServerOptions options;
        options.passwordChecksPerAccountPerWindow = 100;
        restartServer(options);
        QVERIFY(host_->accounts()
                    .linkEmail(host_->accounts().createAnonymous().account->uid, "ann@example.org",
                               "right-password")
                    .ok());
        const pb::AuthReply first = signInFrom(0x7f001401, "right-password"); // the owner's network
        QCOMPARE(first.error(), 0);
        for (uint32_t i = 1; i <= 40; ++i)
            QVERIFY(signInFrom(0x7f000900 + i, "guess-" + std::to_string(i)).error() != 0);
        QCOMPARE(signInFrom(0x7f000a01, "right-password").error(), int(backend::AuthTooManyRequests));

        QCOMPARE(signInFrom(0x7f001402, "right-password").error(), 0);
        const pb::AuthReply again = signInFrom(0x7f000a02, "right-password", first.session_token());
        QCOMPARE(again.error(), 0);
        QCOMPARE(again.session_token(), first.session_token());

        for (int i = 0; i < 10; ++i)
            QCOMPARE(signInFrom(0x7f001403, "guess-" + std::to_string(i)).error(),
                     int(backend::AuthWrongPassword));
        const pb::AuthReply refused = signInFrom(0x7f001404, "right-password");
        QCOMPARE(refused.error(), int(backend::AuthTooManyRequests));
        QVERIFY2(QString::fromStdString(refused.message()).contains(QLatin1String("from this network")),
                 refused.message().c_str());
    }

    void addressCountersForgetIdleCallers_data() {
        QTest::addColumn<int>("callers");
        QTest::addColumn<int>("idleMinutes"); // before one more caller comes
        QTest::addColumn<int>("entries");
        QTest::newRow("callers within the window are kept") << 5000 << 10 << 5001;
        QTest::newRow("callers idle for a window are gone") << 5000 << 16 << 1;
        QTest::newRow("a few callers, idle for a window") << 3 << 16 << 1;
    }

    // The per-address counters hold the callers of the last window only, however many came
    // before, on the path every limit takes.
    void addressCountersForgetIdleCallers() {
        QFETCH(int, callers);
        QFETCH(int, idleMinutes);
        QFETCH(int, entries);
        net::AddressLimits limits(clock_, 20, 15min);
        for (int i = 0; i < callers; ++i)
            QVERIFY(limits.take("caller " + std::to_string(i)));
        QCOMPARE(limits.entries(), size_t(callers));
        clock_.advance(std::chrono::minutes(idleMinutes));
        QVERIFY(limits.takeCounting("one more").has_value());
        QCOMPARE(limits.entries(), size_t(entries));
    }

    void emailGrammar_data() {
        QTest::addColumn<QByteArray>("email");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << QByteArray("ann@example.org") << true;
        QTest::newRow("dots, plus and a subdomain") << QByteArray("ann.lee+games@mail.example.org") << true;
        QTest::newRow("an apostrophe") << QByteArray("o'brien@example.org") << true;
        QTest::newRow("hyphens and underscores") << QByteArray("ann_lee-x@my-host.example.org") << true;
        QTest::newRow("the other atom characters") << QByteArray("#$&*/=?^`{}~@example.org") << true;
        QTest::newRow("an international domain") << QByteArray("ann@bücher.example") << true;
        QTest::newRow("a domain in another script") << QByteArray("ann@пример.рф") << true;
        QTest::newRow("an international local part") << QByteArray("josé@例え.jp") << true;
        const QByteArray longest = QByteArray(64, 'a') + '@' + QByteArray(63, 'b') + '.' +
                                   QByteArray(63, 'c') + '.' + QByteArray(61, 'd');
        QTest::newRow("254 bytes") << longest << true;
        QTest::newRow("255 bytes") << QByteArray(longest).insert(193, 'd') << false;
        QTest::newRow("a local part of 65 bytes") << QByteArray(65, 'a') + "@example.org" << false;
        QTest::newRow("a domain label of 64 bytes") << "ann@" + QByteArray(64, 'b') + ".org" << false;
        for (const char c : QByteArray(",;<>()[]\\\":%!|"))
            QTest::addRow("a %c in the local part", c)
                << "ann" + QByteArray(1, c) + "lee@example.org" << false;
        QTest::newRow("a comma in the domain") << QByteArray("a@b.c,d") << false;
        QTest::newRow("a group") << QByteArray("a:b@example.org") << false;
        QTest::newRow("a leading hyphen") << QByteArray("-oQ/tmp@example.org") << false;
        QTest::newRow("a label that starts with a hyphen") << QByteArray("a@-b.c") << false;
        QTest::newRow("a label that ends with a hyphen") << QByteArray("a@b-.c") << false;
        QTest::newRow("an underscore in the domain") << QByteArray("a@b_c.de") << false;
        QTest::newRow("an address literal") << QByteArray("ann@[192.0.2.1]") << false;
        QTest::newRow("a space") << QByteArray("ann lee@example.org") << false;
        QTest::newRow("a newline") << QByteArray("ann@example.org\nBcc: x@example.org") << false;
        QTest::newRow("a tab") << QByteArray("ann\t@example.org") << false;
        QTest::newRow("a delete") << QByteArray("ann\x7f@example.org") << false;
        QTest::newRow("a line separator") << QByteArray("ann\u2028x@example.org") << false;
        QTest::newRow("a next line") << QByteArray("ann\u0085x@example.org") << false;
        QTest::newRow("a no-break space") << QByteArray("ann\u00a0x@example.org") << false;
        QTest::newRow("a fullwidth comma") << QByteArray("ann\uff0cx@example.org") << false;
        QTest::newRow("a zero-width space") << QByteArray("ann@exa\u200bmple.org") << false;
        QTest::newRow("bytes that are not UTF-8") << QByteArray("ann\xff@example.org") << false;
        QTest::newRow("two at signs") << QByteArray("ann@x@example.org") << false;
        QTest::newRow("no local part") << QByteArray("@example.org") << false;
        QTest::newRow("a leading dot") << QByteArray(".ann@example.org") << false;
        QTest::newRow("two dots") << QByteArray("ann..lee@example.org") << false;
        QTest::newRow("no domain dot") << QByteArray("ann@example") << false;
        QTest::newRow("a trailing dot") << QByteArray("ann@example.org.") << false;
    }

    // An address is checked when an account is given it: nothing a mail program would read as
    // more than one plain address. A sign-in or a reset mail looks the text up as typed and never
    // refuses it for its grammar: a valid address finds its account, any other finds none.
    void emailGrammar() {
        QFETCH(QByteArray, email);
        QFETCH(bool, valid);
        const std::string address = email.toStdString();
        QCOMPARE(backend::validEmailAddress(address), valid);
        const auto anonymous = host_->accounts().createAnonymous();
        QCOMPARE(host_->accounts().linkEmail(anonymous.account->uid, address, "right-password").error,
                 valid ? 0 : int(backend::AuthInvalidEmail));
        host_->accounts().setOutboxDirectory(dir_.filePath(QStringLiteral("outbox-grammar")).toStdString());
        const int lookedUp = valid ? 0 : int(backend::AuthUserNotFound);
        if (QString::fromUtf8(email).toUtf8() != email)
            return; // the wire carries text only
        {
            grpc::ClientContext context;
            pb::Credential credential;
            credential.set_email(address);
            credential.set_password("right-password");
            pb::AuthReply reply;
            QVERIFY(accounts()->SignIn(&context, credential, &reply).ok());
            QCOMPARE(reply.error(), lookedUp);
        }
        grpc::ClientContext context;
        pb::EmailRequest request;
        request.set_email(address);
        pb::AuthReply reply;
        QVERIFY(accounts()->SendPasswordReset(&context, request, &reply).ok());
        QCOMPARE(reply.error(), lookedUp);
    }

    // While one player's account write waits for the disk, gRPC's threads stay free: another
    // player's session is checked and answered, and the held call is answered only after its write.
    void aSlowAccountWriteHoldsUpNoOtherPlayer() {
        std::mutex mutex;
        std::condition_variable changed;
        bool armed = false, held = false, released = false;
        host_->accounts().beforeWrite([&] {
            std::unique_lock lock(mutex);
            if (!std::exchange(armed, false))
                return;
            held = true;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
        });
        const pb::AuthReply other = signInAnonymously();
        QVERIFY(!other.session_token().empty());
        {
            std::lock_guard lock(mutex);
            armed = true;
        }
        std::atomic<bool> answered = false;
        std::thread slow([&] {
            (void)signInAnonymously();
            answered = true;
        });
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return held; });
        }
        grpc::ClientContext context;
        context.AddMetadata(net::kSessionKey, other.session_token());
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(20));
        pb::AuthReply reply;
        const grpc::Status status = accounts()->Reload(&context, pb::Empty(), &reply);
        const bool answeredWhileHeld = answered.load();
        {
            std::lock_guard lock(mutex);
            released = true;
            changed.notify_all();
        }
        slow.join();
        host_->accounts().beforeWrite(nullptr);
        QVERIFY2(status.ok(), status.error_message().c_str());
        QCOMPARE(reply.account().uid(), other.account().uid());
        QVERIFY(!answeredWhileHeld);
    }

    void operatorOptions_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<uint>("source");     // the first player's address
        QTest::addColumn<bool>("oneAddress"); // else each player from the next address
        QTest::addColumn<int>("players");     // anonymous players created, each on its own connection
        QTest::addColumn<int>("served");      // -1: the host refuses to start
        QTest::newRow("the 21st player of an address by default")
            << QStringList{} << 0x7f000b01u << true << 21 << 20;
        QTest::newRow("a raised limit lets the 21st in")
            << QStringList{"--anonymous-per-address", "21"} << 0x7f000b01u << true << 21 << 21;
        const QStringList trusted{"--anonymous-per-address", "1", "--trusted-networks",
                                  "10.1.0.0/16,127.0.12.0/24"};
        QTest::newRow("a trusted network counts each client") << trusted << 0x7f000c01u << true << 3 << 3;
        QTest::newRow("an address outside it counts as ever") << trusted << 0x7f000d01u << true << 3 << 1;
        QTest::newRow("each address of a limit of one") << trusted << 0x7f000d01u << false << 3 << 3;
        QTest::newRow("a malformed network")
            << QStringList{"--trusted-networks", "127.0.0.0/33"} << 0x7f000b01u << true << 0 << -1;
        QTest::newRow("a limit that is no number")
            << QStringList{"--mails-per-address", "many"} << 0x7f000b01u << true << 0 << -1;
    }

    // The operator sets the per-address limits and the trusted networks through the host's options;
    // a refusal names the limit.
    void operatorOptions() {
        QFETCH(QStringList, options);
        QFETCH(uint, source);
        QFETCH(bool, oneAddress);
        QFETCH(int, players);
        QFETCH(int, served);
        HostProcess host;
        const int port = host.start(dir_.filePath(QStringLiteral("options")), wordList_, options);
        if (served < 0) {
            QCOMPARE(port, 0);
            return;
        }
        QVERIFY(port > 0);
        int created = 0;
        std::string refusal;
        for (int i = 0; i < players; ++i) {
            grpc::ClientContext context;
            pb::AuthReply reply;
            const auto stub = pb::Accounts::NewStub(channelFrom(source + uint32_t(oneAddress ? 0 : i), port));
            QVERIFY(stub->SignInAnonymously(&context, pb::Empty(), &reply).ok());
            if (reply.error() == 0)
                ++created;
            else
                refusal = reply.message();
        }
        QCOMPARE(created, served);
        if (served < players)
            QVERIFY2(QString::fromStdString(refusal).contains(QLatin1String("anonymous players")),
                     refusal.c_str());
    }

    void trustedNetworkCountsCheckedSessions_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("validTokens"); // else each call carries a token of its own making
        QTest::addColumn<int>("served");       // of five calls, each on a connection of its own
        QTest::newRow("anonymous players with made-up tokens") << "SignInAnonymously" << false << 2;
        QTest::newRow("password checks with made-up tokens") << "SignIn" << false << 2;
        QTest::newRow("function calls of checked sessions") << "Call" << true << 5;
    }

    // From a trusted network a call counts as its own client only by a session the host honours: a
    // made-up token counts for the address, as anywhere else, while each real session has its own
    // share of every per-address limit, the call budget included.
    void trustedNetworkCountsCheckedSessions() {
        QFETCH(QString, call);
        QFETCH(bool, validTokens);
        QFETCH(int, served);
        net::ServerOptions options;
        options.trustedNetworks = {"127.0.14.0/24"};
        options.anonymousSignInsPerWindow = 2;
        options.passwordChecksPerAddressPerWindow = 2;
        options.callsPerAddressPerSecond = 0.001;
        options.callBurstPerAddress = 2;
        restartServer(options);
        QVERIFY(host_->accounts()
                    .linkEmail(host_->accounts().createAnonymous().account->uid, "ann@example.org",
                               "right-password")
                    .ok());
        std::mt19937 random(7);
        int ok = 0;
        std::string refusal;
        for (int i = 0; i < 5; ++i) {
            const auto channel = channelFrom(0x7f000e01, port_);
            QVERIFY(channel);
            grpc::ClientContext context;
            context.AddMetadata(net::kSessionKey, validTokens
                                                      ? host_->accounts().createAnonymous().sessionToken
                                                      : randomText(random, 43));
            if (call == QLatin1String("Call")) {
                pb::CallRequest request;
                request.set_name("getTime");
                pb::CallReply reply;
                const grpc::Status status = pb::Functions::NewStub(channel)->Call(&context, request, &reply);
                ok += status.ok();
                refusal = status.error_message();
                continue;
            }
            pb::AuthReply reply;
            grpc::Status status;
            if (call == QLatin1String("SignIn")) {
                pb::Credential credential;
                credential.set_email("ann@example.org");
                credential.set_password("right-password");
                status = pb::Accounts::NewStub(channel)->SignIn(&context, credential, &reply);
            } else {
                status = pb::Accounts::NewStub(channel)->SignInAnonymously(&context, pb::Empty(), &reply);
            }
            QVERIFY2(status.ok(), status.error_message().c_str());
            ok += reply.error() == 0;
            if (reply.error() != 0)
                refusal = reply.message();
        }
        QCOMPARE(ok, served);
        if (served < 5)
            QVERIFY2(QString::fromStdString(refusal).contains(QLatin1String("from this address")),
                     refusal.c_str());
    }

    // ---- Listener state held per session, address and host; streams of ended sessions; call budget ----

    void heldListenerBounds_data() {
        QTest::addColumn<int>("sessions"); // of the hostile address, one stream each
        QTest::addColumn<int>("targetsPerSession");
        QTest::addColumn<int>("targetsPerAddress");
        QTest::addColumn<int>("targetsPerHost");
        QTest::addColumn<int>("bytesPerSession");
        QTest::addColumn<int>("within"); // targets served before one is refused
        QTest::addColumn<QString>("refusal");
        const int many = 1000, bytes = 64 << 20;
        QTest::newRow("targets of one session")
            << 1 << 4 << many << many << bytes << 4 << "Too many listeners for one session.";
        QTest::newRow("targets from one address")
            << 3 << many << 6 << many << bytes << 6 << "Too many listeners from one address.";
        // Past a newcomer's places, the address gets the host's room outside the kept tenth.
        QTest::newRow("targets on the host")
            << 2 << many << 20 << 10 << bytes << 9 << "Too many listeners on the host.";
        QTest::newRow("bytes of one session")
            << 1 << many << many << many << 3 * (4 << 10) << 3 << "Listeners hold too much for one session.";
    }

    // One address's distinct-looking targets (the same query written in ways that key alike among
    // them) are refused past each bound with a message naming it, while a client from another
    // address still gets its first result.
    void heldListenerBounds() {
        QFETCH(int, sessions);
        QFETCH(int, targetsPerSession);
        QFETCH(int, targetsPerAddress);
        QFETCH(int, targetsPerHost);
        QFETCH(int, bytesPerSession);
        QFETCH(int, within);
        QFETCH(QString, refusal);
        net::ServerOptions options;
        options.targetsPerSession = size_t(targetsPerSession);
        options.targetsPerAddress = size_t(targetsPerAddress);
        options.targetsPerHost = size_t(targetsPerHost);
        options.targetsPerNewcomer = 2;
        options.listenBytesPerSession = size_t(bytesPerSession);
        restartServer(options);
        struct Stream {
            grpc::ClientContext context;
            std::unique_ptr<grpc::ClientReaderWriter<pb::ListenRequest, pb::ListenResponse>> io;
        };
        const auto hostile = channelFrom(0x7f000102, port_);
        std::vector<std::unique_ptr<Stream>> streams;
        for (int i = 0; i < sessions; ++i) {
            streams.push_back(std::make_unique<Stream>());
            streams.back()->context.AddMetadata(net::kSessionKey,
                                                host_->accounts().createAnonymous().sessionToken);
            streams.back()->io = pb::Documents::NewStub(hostile)->Listen(&streams.back()->context);
        }
        int served = 0;
        grpc::Status ended;
        for (int t = 0; t < within + 1 && ended.ok(); ++t) {
            Stream& stream = *streams[size_t(t % sessions)];
            pb::ListenRequest add;
            add.mutable_add()->set_target_id(uint64_t(t) + 1);
            auto* q = add.mutable_add()->mutable_query();
            q->set_collection("lastonline");
            auto* f = q->add_equal();
            f->set_field("gameID");
            f->set_value(net::encode("hostile-" + std::to_string(t / 2)));
            if (t % 2)
                q->set_limit(5); // without has_limit: the same query as the one before
            pb::ListenResponse response;
            if (stream.io->Write(add) && stream.io->Read(&response) && response.has_query()) {
                ++served;
                continue;
            }
            while (stream.io->Read(&response)) {
            }
            ended = stream.io->Finish();
        }
        QCOMPARE(served, within);
        QCOMPARE(ended.error_code(), grpc::StatusCode::RESOURCE_EXHAUSTED);
        QCOMPARE(QString::fromStdString(ended.error_message()), refusal);

        grpc::ClientContext context;
        context.AddMetadata(net::kSessionKey, signInAnonymously().session_token());
        auto other = pb::Documents::NewStub(ownConnection())->Listen(&context);
        pb::ListenRequest add;
        add.mutable_add()->set_target_id(1);
        add.mutable_add()->set_document("ads/showads");
        pb::ListenResponse response;
        QVERIFY(other->Write(add));
        QVERIFY(other->Read(&response));
        QVERIFY(response.has_document());
        context.TryCancel();
        for (auto& stream : streams)
            stream->context.TryCancel();
    }

    void listenerFillLeavesNewcomersRoom_data() {
        QTest::addColumn<bool>("onePrefix"); // every filling address in one /24, else each in its own
        QTest::newRow("a fill from one /24") << true;
        QTest::newRow("a fill from a /24 per address") << false;
    }

    // Many addresses, each within its own bounds, fill the host's listener places: nine hold all
    // an address may, ten more what an address holding little could take of the kept places. New
    // players still get their listeners and their first results.
    void listenerFillLeavesNewcomersRoom() {
        QFETCH(bool, onePrefix);
        net::ServerOptions options;
        options.targetsPerStream = 100;
        options.targetsPerSession = 100;
        options.targetsPerAddress = 100;
        options.targetsPerHost = 1000;
        options.targetsPerNewcomer = 8;
        restartServer(options);
        struct Stream {
            std::shared_ptr<grpc::Channel> channel;
            grpc::ClientContext context;
            std::unique_ptr<grpc::ClientReaderWriter<pb::ListenRequest, pb::ListenResponse>> io;
        };
        std::vector<std::unique_ptr<Stream>> streams;
        // A new player's stream from `source` asking for `targets` documents of its own; how many
        // of them were served before the stream ended, if it did.
        auto hold = [&](uint32_t source, int targets) {
            auto stream = std::make_unique<Stream>();
            stream->channel = channelFrom(source, port_);
            stream->context.AddMetadata(net::kSessionKey, host_->accounts().createAnonymous().sessionToken);
            stream->io = pb::Documents::NewStub(stream->channel)->Listen(&stream->context);
            pb::ListenRequest add;
            for (int t = 0; t < targets; ++t) {
                add.mutable_add()->set_target_id(uint64_t(t) + 1);
                add.mutable_add()->set_document("lastonline/" + std::to_string(source) + "-" +
                                                std::to_string(t));
                stream->io->Write(add);
            }
            int served = 0;
            pb::ListenResponse response;
            while (served < targets && stream->io->Read(&response) && response.has_document())
                ++served;
            streams.push_back(std::move(stream));
            return served;
        };
        auto filler = [&](int i) {
            return onePrefix ? 0x7f000500 + uint32_t(i) + 1 : 0x7f000001 + (uint32_t(i + 10) << 16);
        };
        for (int i = 0; i < 9; ++i)
            QCOMPARE(hold(filler(i), 100), 100);
        for (int i = 9; i < 19; ++i)
            hold(filler(i), 10);
        for (uint32_t newcomer = 0x7f000002; newcomer < 0x7f000005; ++newcomer)
            QCOMPARE(hold(newcomer, 2), 2);
        for (auto& stream : streams)
            stream->context.TryCancel();
    }

    // A result that many streams hold, as a game's results go to every player, counts once for the
    // host, and is let go with its last holder: streams that would pass the host's bound if each
    // copy counted are served, and once they have ended another result of that size fits twice.
    void sharedBodiesCountedOnce() {
        net::ServerOptions options;
        options.listenBytesPerHost = 500 << 10; // one of the results below, not two
        restartServer(options);
        std::mt19937 random(5);
        for (const char* game : {"games2/g1", "games2/g2"})
            QVERIFY(host_->store().set(game, docs::Map{{"blob", randomText(random, 300 << 10)}}).ok());
        struct Stream {
            grpc::ClientContext context;
            std::unique_ptr<grpc::ClientReaderWriter<pb::ListenRequest, pb::ListenResponse>> io;
        };
        using Streams = std::vector<std::unique_ptr<Stream>>;
        // A stream of a new session that listens to `game`: whether its first result came.
        auto listen = [&](Streams& streams, const std::string& game) {
            Stream& stream = *streams.emplace_back(std::make_unique<Stream>());
            stream.context.AddMetadata(net::kSessionKey, host_->accounts().createAnonymous().sessionToken);
            stream.io = pb::Documents::NewStub(ownConnection())->Listen(&stream.context);
            pb::ListenRequest add;
            add.mutable_add()->set_target_id(1);
            add.mutable_add()->set_document(game);
            pb::ListenResponse response;
            return stream.io->Write(add) && stream.io->Read(&response) && response.has_document();
        };
        auto end = [](Streams& streams) {
            for (auto& stream : streams)
                stream->context.TryCancel();
            streams.clear();
        };
        Streams first;
        for (int i = 0; i < 8; ++i)
            QVERIFY2(listen(first, "games2/g1"), qPrintable(QStringLiteral("stream %1").arg(i)));
        end(first);
        // The streams end, and let go of the result, as the host learns of it.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     Streams second;
                                     const bool served =
                                         listen(second, "games2/g2") && listen(second, "games2/g2");
                                     end(second);
                                     return served;
                                 }()),
                                 20000);
    }

    void queryListenerBytesCount_data() {
        QTest::addColumn<int>("rows");       // matching the query, each with a long path
        QTest::addColumn<int>("valueBytes"); // of the query's filter
        QTest::addColumn<int>("bytesPerSession");
        QTest::newRow("rows of a query") << 1000 << 8 << (256 << 10);
        // The filter as long as a listener request may carry.
        QTest::newRow("filter of a query") << 0 << 900 << (6 << 10);
    }

    // A query listener's own state counts in its session's bytes, however small its first result:
    // its rows' places and paths, its key and the filters the store keeps.
    void queryListenerBytesCount() {
        QFETCH(int, rows);
        QFETCH(int, valueBytes);
        QFETCH(int, bytesPerSession);
        net::ServerOptions options;
        options.listenBytesPerSession = size_t(bytesPerSession);
        restartServer(options);
        const std::string game(size_t(valueBytes), 'g');
        std::vector<backend::Write> writes;
        writes.reserve(size_t(rows));
        const std::string longName(200, 'p');
        for (int i = 0; i < rows; ++i)
            writes.push_back({backend::Write::Kind::Set, "lastonline/" + longName + std::to_string(i),
                              docs::Map{{"gameID", game}}});
        QVERIFY(writes.empty() || host_->store().commit(writes).ok());
        grpc::ClientContext context;
        context.AddMetadata(net::kSessionKey, signInAnonymously().session_token());
        context.set_deadline(std::chrono::system_clock::now() + 60s); // fails the test, not holds it
        auto stream = pb::Documents::NewStub(ownConnection())->Listen(&context);
        pb::ListenRequest add;
        add.mutable_add()->set_target_id(1);
        auto* q = add.mutable_add()->mutable_query();
        q->set_collection("lastonline");
        auto* f = q->add_equal();
        f->set_field("gameID");
        f->set_value(net::encode(game));
        pb::ListenResponse response;
        QVERIFY(stream->Write(add));
        QVERIFY(stream->Read(&response));
        QVERIFY(response.has_query());
        QCOMPARE(response.query().changed_size() + int(!response.query().packed().empty()) > 0, rows > 0);
        QVERIFY2(response.ByteSizeLong() < options.listenBytesPerSession / 4, "the first result is small");

        add.mutable_add()->set_target_id(2);
        add.mutable_add()->set_document("ads/showads");
        stream->Write(add);
        QVERIFY2(!stream->Read(&response), "a listener past the session's bytes was served");
        const grpc::Status status = stream->Finish();
        QCOMPARE(status.error_code(), grpc::StatusCode::RESOURCE_EXHAUSTED);
        QCOMPARE(status.error_message(), std::string("Listeners hold too much for one session."));
    }

    void sameTargetKeys_data() {
        QTest::addColumn<QString>("a"); // collection|field=value,...|order|limit (-1: none)
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("a limit not asked for") << "lastonline|gameID=g|-|-1"
                                               << "lastonline|gameID=g|-|~7" << true;
        QTest::newRow("filters in another order") << "lastonline|gameID=g,uid=u|-|-1"
                                                  << "lastonline|uid=u,gameID=g|-|-1" << true;
        QTest::newRow("another limit") << "lastonline|gameID=g|-|5"
                                       << "lastonline|gameID=g|-|6" << false;
        QTest::newRow("a limit or none") << "lastonline|gameID=g|-|5"
                                         << "lastonline|gameID=g|-|-1" << false;
        QTest::newRow("another value") << "lastonline|gameID=g|-|-1"
                                       << "lastonline|gameID=h|-|-1" << false;
        QTest::newRow("an order") << "games2||date|1"
                                  << "games2||-|1" << false;
    }

    // Queries that ask the same share one entry of the hub, whatever the client wrote.
    void sameTargetKeys() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        auto target = [](const QString& text) {
            const QStringList parts = text.split(QLatin1Char('|'));
            pb::AddTarget add;
            auto* q = add.mutable_query();
            q->set_collection(parts[0].toStdString());
            for (const QString& filter : parts[1].split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                auto* f = q->add_equal();
                f->set_field(filter.section(QLatin1Char('='), 0, 0).toStdString());
                f->set_value(net::encode(filter.section(QLatin1Char('='), 1).toStdString()));
            }
            if (parts[2] != QLatin1String("-"))
                q->set_order_by_descending(parts[2].toStdString());
            if (parts[3].startsWith(QLatin1Char('~'))) {
                q->set_limit(parts[3].mid(1).toLongLong()); // set, but not asked for
            } else if (parts[3] != QLatin1String("-1")) {
                q->set_has_limit(true);
                q->set_limit(parts[3].toLongLong());
            }
            std::string error;
            return net::targetKey(add, &error).value_or("invalid: " + error);
        };
        QCOMPARE(target(a) == target(b), same);
    }

    void streamEndsWithItsSession_data() {
        QTest::addColumn<QString>("end");
        QTest::newRow("sign-out") << "sign-out";
        QTest::newRow("password reset") << "password reset";
        QTest::newRow("deletion") << "deletion";
    }

    // An open stream of a session that ends is ended at once with UNAUTHENTICATED, even while it
    // asks for nothing more; another session of the same player listens on.
    void streamEndsWithItsSession() {
        QFETCH(QString, end);
        const QString outbox = dir_.filePath(QStringLiteral("outbox-ends"));
        host_->accounts().setOutboxDirectory(outbox.toStdString());
        const auto created = host_->accounts().createAnonymous();
        const std::string uid = created.account->uid;
        QVERIFY(host_->accounts().linkEmail(uid, "ends@example.org", "first-password").ok());
        const std::string token =
            host_->accounts().signInWithEmail("ends@example.org", "first-password").sessionToken;
        QVERIFY(!token.empty());
        grpc::ClientContext context;
        context.AddMetadata(net::kSessionKey, token);
        // A stream left open fails the test instead of holding it.
        context.set_deadline(std::chrono::system_clock::now() + 60s);
        auto stream = pb::Documents::NewStub(ownConnection())->Listen(&context);
        pb::ListenRequest add;
        add.mutable_add()->set_target_id(1);
        add.mutable_add()->set_document("users/" + uid);
        pb::ListenResponse response;
        QVERIFY(stream->Write(add));
        QVERIFY(stream->Read(&response));
        QVERIFY(response.has_document());

        if (end == QLatin1String("sign-out")) {
            host_->accounts().endSession(token);
        } else if (end == QLatin1String("deletion")) {
            QVERIFY(host_->accounts().deleteAccount(uid).ok());
        } else {
            QVERIFY(host_->accounts().sendPasswordReset("ends@example.org").ok());
            const QStringList mails = QDir(outbox).entryList(QDir::Files, QDir::Time);
            QVERIFY(!mails.isEmpty());
            QFile mail(QDir(outbox).filePath(mails.first()));
            QVERIFY(mail.open(QIODevice::ReadOnly));
            const QRegularExpressionMatch code =
                QRegularExpression(QStringLiteral("oobCode=([A-Za-z0-9_-]+)"))
                    .match(QString::fromUtf8(mail.readAll()));
            QVERIFY(code.hasMatch());
            QVERIFY(host_->accounts().resetPassword(code.captured(1).toStdString(), "second-password").ok());
        }
        while (stream->Read(&response)) {
        }
        const grpc::Status status = stream->Finish();
        QCOMPARE(status.error_code(), grpc::StatusCode::UNAUTHENTICATED);
    }

    void callBudget_data() {
        QTest::addColumn<bool>("oneSession"); // else a new session for each call, from one address
        QTest::addColumn<int>("within");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("one session") << true << 5 << "Too many calls for one session; try again in a moment.";
        QTest::newRow("one address") << false << 8
                                     << "Too many calls from one address; try again in a moment.";
    }

    // Calls past a session's or an address's budget are refused with RESOURCE_EXHAUSTED naming it,
    // while a player from another address calls on.
    void callBudget() {
        QFETCH(bool, oneSession);
        QFETCH(int, within);
        QFETCH(QString, refusal);
        net::ServerOptions options;
        options.callsPerSessionPerSecond = 0.001;
        options.callBurstPerSession = 5;
        options.callsPerAddressPerSecond = 0.001;
        options.callBurstPerAddress = 8;
        restartServer(options);
        auto call = [](pb::Functions::Stub& functions, const std::string& token) {
            grpc::ClientContext context;
            context.AddMetadata(net::kSessionKey, token);
            pb::CallRequest request;
            request.set_name("getTime");
            pb::CallReply reply;
            return functions.Call(&context, request, &reply);
        };
        const auto hostile = pb::Functions::NewStub(channelFrom(0x7f000103, port_));
        const std::string shared = host_->accounts().createAnonymous().sessionToken;
        auto token = [&] { return oneSession ? shared : host_->accounts().createAnonymous().sessionToken; };
        for (int i = 0; i < within; ++i) {
            const grpc::Status status = call(*hostile, token());
            QVERIFY2(status.ok(), status.error_message().c_str());
        }
        const grpc::Status refused = call(*hostile, token());
        QCOMPARE(refused.error_code(), grpc::StatusCode::RESOURCE_EXHAUSTED);
        QCOMPARE(QString::fromStdString(refused.error_message()), refusal);
        const auto other = pb::Functions::NewStub(channel());
        const grpc::Status status = call(*other, signInAnonymously().session_token());
        QVERIFY2(status.ok(), status.error_message().c_str());
    }

    // ---- end of the block ----

private:
    // Holds the read queue's one thread with a read from `address` until `release` is set, so that
    // the reads after it wait in the queue.
    static void holdReadThread(net::ReadQueue& reads, const std::string& address,
                               const std::shared_future<void>& release) {
        std::promise<void> reading;
        QCOMPARE(reads.enter(address, "holder",
                             [&reading, release] {
                                 reading.set_value();
                                 release.wait();
                             }),
                 net::ReadQueue::Entry::Queued);
        reading.get_future().wait();
    }

    // One read as the session's player: once, and as a listener's first answer.
    ReadOutcome readAs(const std::string& token, const Read& read) {
        ReadOutcome outcome;
        auto documents = pb::Documents::NewStub(channel());
        {
            grpc::ClientContext context;
            context.AddMetadata(net::kSessionKey, token);
            grpc::Status status;
            if (read.query) {
                pb::QueryRequest request;
                *request.mutable_query() = specOf(read);
                pb::QueryReply reply;
                status = documents->RunQuery(&context, request, &reply);
                for (const auto& d : reply.documents())
                    outcome.paths.push_back(d.path());
            } else {
                pb::DocumentRequest request;
                request.set_path(read.path);
                pb::DocumentReply reply;
                status = documents->GetDocument(&context, request, &reply);
            }
            outcome.code = status.error_code();
            outcome.message = status.error_message();
        }
        grpc::ClientContext context;
        context.AddMetadata(net::kSessionKey, token);
        auto stream = documents->Listen(&context);
        pb::ListenRequest add;
        add.mutable_add()->set_target_id(1);
        if (read.query)
            *add.mutable_add()->mutable_query() = specOf(read);
        else
            add.mutable_add()->set_document(read.path);
        pb::ListenResponse response;
        if (stream->Write(add) && stream->Read(&response)) {
            outcome.listened = response.kind_case() != pb::ListenResponse::kError;
            outcome.listenError = response.error();
        }
        context.TryCancel();
        return outcome;
    }

    std::shared_ptr<grpc::Channel> channel() { return tests::loopbackChannel(port_); }

    // A channel with a connection of its own, as another machine's would be.
    std::shared_ptr<grpc::Channel> ownConnection() {
        grpc::ChannelArguments arguments;
        arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
        return grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(port_),
                                         grpc::InsecureChannelCredentials(), arguments);
    }

    // A new host on a new data directory, hashing at `cost`, and a server for it.
    void restartHost(backend::ScryptCost cost) {
        server_.reset();
        host_.reset();
        backend::HostOptions options;
        options.wordListPath = wordList_.toStdString();
        options.scrypt = cost;
        options.schedule = false;
        options.seed = 3;
        std::string error;
        host_ = backend::Host::start(options, clock_, &error);
        QVERIFY2(host_, error.c_str());
        host_->accounts().setClock(&clock_);
        restartServer({});
    }

    void restartServer(net::ServerOptions options) {
        server_.reset();
        if (options.listen.empty())
            options.listen = "127.0.0.1:0";
        std::string error;
        server_ = net::NetServer::start(*host_, options, &error);
        QVERIFY2(server_, error.c_str());
        port_ = server_->port();
    }
    std::unique_ptr<pb::Accounts::Stub> accounts() { return pb::Accounts::NewStub(channel()); }

    // ann@example.org's sign-in from the loopback address `source`, with `session` when given;
    // error -1 when the call failed.
    pb::AuthReply signInFrom(uint32_t source, const std::string& password, const std::string& session = {}) {
        grpc::ClientContext context;
        if (!session.empty())
            context.AddMetadata(net::kSessionKey, session);
        pb::Credential credential;
        credential.set_email("ann@example.org");
        credential.set_password(password);
        pb::AuthReply reply;
        if (!pb::Accounts::NewStub(channelFrom(source, port_))->SignIn(&context, credential, &reply).ok())
            reply.set_error(-1);
        return reply;
    }

    pb::AuthReply signInAnonymously() { return tests::signInAnonymously(port_); }

    QTemporaryDir dir_;
    QString wordList_;
    backend::VirtualClock clock_;
    std::unique_ptr<backend::Host> host_;
    std::unique_ptr<net::NetServer> server_;
    int port_ = 0;
};

LEXARO_TEST_MAIN(TestNetHostile)
#include "tst_nethostile.moc"
