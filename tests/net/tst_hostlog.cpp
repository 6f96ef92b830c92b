// The host's log as an operator reads it: mails the command fails to send, and the minute line's
// counts against clients the test knows.

#include "backend/Host.h"
#include "net/Wire.h"
#include "net/proto/accounts.grpc.pb.h"
#include "net/proto/documents.grpc.pb.h"
#include "net/proto/functions.grpc.pb.h"
#include "net/proto/handshake.grpc.pb.h"
#include "net/server/Activity.h"
#include "net/server/MailRelay.h"
#include "net/server/NetServer.h"
#include "tests/net/WordListFile.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <grpcpp/grpcpp.h>

#include <mutex>

namespace pb = lexaro::net;
using namespace std::chrono_literals;

namespace {

const char* const kWords[] = {"cat",  "dog",  "bird", "fish", "quiz", "jazz", "box",  "fox",  "wax",  "zip",
                              "jump", "king", "lamp", "milk", "nest", "open", "park", "rain", "star", "tree"};

docs::Value submission(const std::string& purpose, const std::string& word = {}) {
    docs::Map map{{"purpose", purpose}};
    if (!word.empty())
        map.emplace("word", word);
    return docs::Value(std::move(map));
}

// The lines a log was given, with the time of the clock then.
struct Lines {
    std::mutex mutex;
    std::vector<std::pair<backend::TimePoint, std::string>> lines;

    backend::LogSink sink(const backend::Clock& clock) {
        return [this, &clock](backend::LogTopic topic, backend::LogLevel, const std::string& line) {
            std::lock_guard lock(mutex);
            lines.emplace_back(clock.now(), std::string(backend::logTopicName(topic)) + " " + line);
        };
    }
    std::vector<std::pair<backend::TimePoint, std::string>> all() {
        std::lock_guard lock(mutex);
        return lines;
    }
    // The lines matching `pattern`, with their captures.
    std::vector<QRegularExpressionMatch> matching(const QString& pattern) {
        const QRegularExpression expression(pattern);
        std::vector<QRegularExpressionMatch> found;
        for (const auto& [time, line] : all())
            if (auto match = expression.match(QString::fromStdString(line)); match.hasMatch())
                found.push_back(match);
        return found;
    }
};

// A relay of an outbox to a command, on a clock of its own, and the lines it writes.
struct RelayRun {
    RelayRun(const QString& outbox, const QString& command)
        : relay(std::make_unique<net::MailRelay>(outbox.toStdString(), command.toStdString(), hostLog,
                                                 &clock)) {}

    backend::VirtualClock clock;
    Lines log;
    const backend::Log hostLog{log.sink(clock)};
    std::unique_ptr<net::MailRelay> relay;
};

} // namespace

class TestHostLog : public QObject {
    Q_OBJECT

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("outbox")));
    }
    void cleanup() {
        server_.reset();
        host_.reset();
        hostLog_.reset();
    }

    // A mail the command keeps failing is tried again after 10 s, then after a pause that doubles
    // up to 15 minutes; the failures are summed at most once a minute, none left out. Once the
    // command works, the waiting mails go and the log says so.
    void failingMailBacksOffAndIsSummed() {
        writeMail(QStringLiteral("1.txt"), "ann@example.org");
        writeMail(QStringLiteral("2.txt"), "bob@example.org");
        writeMail(QStringLiteral("3.part"), "unfinished@example.org");
        const QString command = QStringLiteral("if test -e ok; then cat >/dev/null; echo \"$1\" >>sent.log; "
                                               "else echo \"$1\" >>tries.log; exit 3; fi")
                                    .prepend(QStringLiteral("cd '%1' && ").arg(dir_->path()));
        RelayRun run(outbox(), command);
        // Seconds to move on, and the tries of both mails so far: pauses of 10, 20, 40 ... 640,
        // then 900 s each.
        const std::vector<std::pair<int, int>> steps = {{0, 2},    {9, 2},   {1, 4},    {19, 4},   {1, 6},
                                                        {40, 8},   {80, 10}, {160, 12}, {320, 14}, {640, 16},
                                                        {899, 16}, {1, 18},  {900, 20}};
        for (const auto& [seconds, tries] : steps) {
            run.clock.advance(std::chrono::seconds(seconds));
            run.relay->deliverPending();
            QCOMPARE(lineCount(QStringLiteral("tries.log")), tries);
        }
        QCOMPARE(QDir(outbox()).entryList(QDir::Files).size(), 3);

        QFile ok(dir_->filePath(QStringLiteral("ok")));
        QVERIFY(ok.open(QIODevice::WriteOnly));
        ok.close();
        run.clock.advance(900s);
        run.relay->deliverPending();
        run.relay.reset();
        QCOMPARE(lineCount(QStringLiteral("sent.log")), 2);
        QCOMPARE(QDir(outbox()).entryList(QDir::Files), QStringList{"3.part"});
        QCOMPARE(QDir(outbox() + "/sent").entryList(QDir::Files), (QStringList{"1.txt", "2.txt"}));

        int failures = 0;
        std::optional<backend::TimePoint> previous;
        const QRegularExpression failed(
            QStringLiteral("^mail the mail command failed (\\d+) times? \\(the latest: exit "
                           "code 3\\), [0-2] mails? waiting"));
        for (const auto& [time, line] : run.log.all()) {
            const auto match = failed.match(QString::fromStdString(line));
            if (!match.hasMatch())
                continue;
            QVERIFY2(!previous || time - *previous >= 1min, line.c_str());
            previous = time;
            failures += match.captured(1).toInt();
        }
        QCOMPARE(failures, 20);
        QCOMPARE(run.log.matching(QStringLiteral("^mail the mail command works again: 2 mails sent$")).size(),
                 size_t(1));
        QCOMPARE(run.log.all().size(), run.log.matching(QStringLiteral("^mail the mail command")).size());
    }

    // A mail sent but not moved to outbox/sent stays in the outbox and is sent again, after the
    // pauses of a failed mail rather than every few seconds, and the failure is said; once the move
    // works, it is sent once more and moved.
    void unmovableMailBacksOff() {
        writeMail(QStringLiteral("1.txt"), "ann@example.org");
        QFile blocker(outbox() + "/sent"); // a file where the folder of sent mails belongs
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString command =
            QStringLiteral("cd '%1' && cat >/dev/null && echo \"$1\" >>sent.log").arg(dir_->path());
        RelayRun run(outbox(), command);
        // Seconds to move on, and the sends so far: pauses of 10, then 20 s.
        const std::vector<std::pair<int, int>> steps = {{0, 1}, {3, 1}, {6, 1}, {1, 2}, {19, 2}, {1, 3}};
        for (const auto& [seconds, sends] : steps) {
            run.clock.advance(std::chrono::seconds(seconds));
            run.relay->deliverPending();
            QCOMPARE(lineCount(QStringLiteral("sent.log")), sends);
        }
        QCOMPARE(
            run.log
                .matching(QStringLiteral("^mail 1 sent mail could not be moved to %1/sent \\(the latest: "
                                         "[^)]+\\) and will be sent again, 1 mail waiting")
                              .arg(QRegularExpression::escape(outbox())))
                .size(),
            size_t(1));

        QVERIFY(blocker.remove());
        run.clock.advance(40s);
        run.relay->deliverPending();
        run.clock.advance(900s);
        run.relay->deliverPending();
        run.relay.reset();
        QCOMPARE(lineCount(QStringLiteral("sent.log")), 4);
        QCOMPARE(QDir(outbox()).entryList(QDir::Files), QStringList());
        QCOMPARE(QDir(outbox() + "/sent").entryList(QDir::Files), QStringList{"1.txt"});
    }

    // A command that hangs does not hold up the host's stop: it is killed, with what it started,
    // and the failure is said.
    void hungCommandEndsWithTheHost() {
        writeMail(QStringLiteral("1.txt"), "ann@example.org");
        const QString command =
            QStringLiteral("cd '%1' && sleep 300 & echo $! >'%1/started'; wait").arg(dir_->path());
        RelayRun run(outbox(), command);
        QFile started(dir_->filePath(QStringLiteral("started")));
        QTRY_VERIFY_WITH_TIMEOUT(started.size() > 0, 30000);
        QVERIFY(started.open(QIODevice::ReadOnly));
        const pid_t sleeper = started.readAll().trimmed().toInt();
        QVERIFY(sleeper > 0);
        run.relay.reset();
        QCOMPARE(run.log
                     .matching(QStringLiteral(
                         "^mail the mail command failed 1 time \\(the latest: stopped with the host\\)"))
                     .size(),
                 size_t(1));
        QTRY_VERIFY_WITH_TIMEOUT(ended(sleeper), 30000);
    }

    void recipientIsOneArgument_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("plain") << "ann@example.org";
        QTest::newRow("shell characters") << "a$(touch${IFS}pwned)`id`;'\"|*@example.org";
        QTest::newRow("a leading dash") << "-oQ/tmp@example.org";
        QTest::newRow("a comma") << "root,ann@example.org";
    }

    // The command gets the message's one recipient as "$1", byte for byte: nothing in an address
    // reaches the shell as code.
    void recipientIsOneArgument() {
        QFETCH(QString, address);
        writeMail(QStringLiteral("1.txt"), address.toStdString());
        const QString command =
            QStringLiteral("cd '%1' && cat >/dev/null && printf '%s|%s\\n' \"$#\" \"$1\" >got.log")
                .arg(dir_->path());
        backend::VirtualClock clock;
        const backend::Log quiet([](backend::LogTopic, backend::LogLevel, const std::string&) {});
        net::MailRelay(outbox().toStdString(), command.toStdString(), quiet, &clock).deliverPending();
        QFile got(dir_->filePath(QStringLiteral("got.log")));
        QVERIFY(got.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(got.readAll()), "1|" + address + "\n");
        QVERIFY(!QFile::exists(dir_->filePath(QStringLiteral("pwned"))));
    }

    void activityLineCountsKnownClients_data() {
        QTest::addColumn<int>("clients");
        QTest::addColumn<int>("words"); // each client's
        QTest::newRow("one client") << 1 << 3;
        QTest::newRow("two clients") << 2 << 2;
        QTest::newRow("five clients, no words") << 5 << 0;
    }

    // Each client on a connection of its own holds one listener stream, warms up the word call,
    // sends a submission the host refuses, and its words: the line counts one connection and one
    // stream a client, and one verdict a word, the warm-ups and refusals none; the refusals are
    // summed in the refused line.
    void activityLineCountsKnownClients() {
        QFETCH(int, clients);
        QFETCH(int, words);
        startHost();
        Lines& log = *hostLog_;
        host_->runDue(); // the first game starts
        struct Client {
            std::shared_ptr<grpc::Channel> channel;
            std::unique_ptr<grpc::ClientContext> streamContext;
            std::unique_ptr<grpc::ClientReaderWriter<pb::ListenRequest, pb::ListenResponse>> stream;
            Client() = default;
            Client(Client&&) = default;
            ~Client() {
                if (streamContext)
                    streamContext->TryCancel();
            }
        };
        std::vector<Client> connected;
        for (int i = 0; i < clients; ++i) {
            grpc::ChannelArguments arguments;
            arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1); // a connection of its own
            Client client;
            client.channel = grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(server_->port()),
                                                       grpc::InsecureChannelCredentials(), arguments);
            pb::AuthReply signIn;
            {
                grpc::ClientContext context;
                QVERIFY(pb::Accounts::NewStub(client.channel)
                            ->SignInAnonymously(&context, pb::Empty(), &signIn)
                            .ok());
            }
            client.streamContext = std::make_unique<grpc::ClientContext>();
            client.streamContext->AddMetadata(net::kSessionKey, signIn.session_token());
            client.stream = pb::Documents::NewStub(client.channel)->Listen(client.streamContext.get());
            pb::ListenRequest add;
            add.mutable_add()->set_target_id(1);
            add.mutable_add()->set_document("users/" + signIn.account().uid());
            QVERIFY(client.stream->Write(add));
            pb::ListenResponse first;
            QVERIFY(client.stream->Read(&first));
            QVERIFY2(first.error().empty(), first.error().c_str());
            auto functions = pb::Functions::NewStub(client.channel);
            for (int w = -2; w < words; ++w) {
                grpc::ClientContext context;
                context.AddMetadata(net::kSessionKey, signIn.session_token());
                pb::CallRequest request;
                request.set_name("submitWordThree");
                request.set_has_data(true);
                // Before the words, a warm-up and a submission the host refuses in its answer.
                request.set_data(
                    net::encode(w == -2   ? submission("warmup-functions")
                                : w == -1 ? submission("no-such-purpose", "cat")
                                          : submission("wordsubmissionupdated", kWords[i * words + w])));
                pb::CallReply reply;
                QVERIFY(functions->Call(&context, request, &reply).ok());
                QCOMPARE(reply.code(), w == -1 ? int(grpc::StatusCode::INVALID_ARGUMENT) : 0);
            }
            connected.push_back(std::move(client));
        }
        // Every call was counted before its answer; the second line after this begins after it.
        const size_t before = log.all().size();
        const QString activity = QStringLiteral("^net (\\d+) connections?, (\\d+) streams?, [\\d.]+ calls/s, "
                                                "(\\d+) verdicts?(, verdict p99 [\\d.]+ ms)?$");
        QTRY_VERIFY_WITH_TIMEOUT(activityLinesAfter(log, activity, before).size() >= 2, 30000);
        const auto latest = activityLinesAfter(log, activity, before)[1];
        QCOMPARE(latest.captured(1).toInt(), clients);
        QCOMPARE(latest.captured(2).toInt(), clients);
        int verdicts = 0;
        for (const auto& match : log.matching(activity))
            verdicts += match.captured(3).toInt();
        QCOMPARE(verdicts, clients * words);
        int refused = 0;
        for (const auto& match :
             log.matching(QStringLiteral("^net refused: .*Functions/Call invalid argument x(\\d+)")))
            refused += match.captured(1).toInt();
        QCOMPARE(refused, clients);
    }

    // Clients of another protocol are summed per version in each minute's line, however many junk
    // versions came before; versions past the first 16 of a minute are summed together.
    void versionMismatchesSummedPerMinute() {
        backend::VirtualClock clock;
        Lines log;
        const backend::Log hostLog(log.sink(clock));
        net::Activity activity(hostLog);
        const uint32_t old = net::kProtocolVersion - 1;
        const auto minute = [&](const std::vector<uint32_t>& versions) {
            for (uint32_t v : versions)
                activity.versionMismatch(v);
            activity.report(1min);
        };
        std::vector<uint32_t> junk;
        for (uint32_t v = 1000; v < 1020; ++v)
            junk.push_back(v);
        minute(junk);
        minute({old, old, 7777});
        minute({});
        const auto lines =
            log.matching(QStringLiteral("^net version mismatch, this host speaks protocol \\d+(.*)$"));
        QCOMPARE(lines.size(), size_t(2));
        QVERIFY(lines[0].captured(1).contains(", protocol 1000 x1 (the host needs updating)"));
        QVERIFY(lines[0].captured(1).endsWith(
            ", protocol 1015 x1 (the host needs updating), other protocols x4"));
        QCOMPARE(lines[1].captured(1),
                 QStringLiteral(", protocol %1 x2 (the app needs updating), protocol 7777 x1 "
                                "(the host needs updating)")
                     .arg(old));
    }

    // TLS handshakes refused for a name the certificate does not carry are summed by name, as
    // gRPC reports them: at most 16 names a minute, the rest summed together, and a name shows
    // only what a host name holds, so that a client cannot write the line.
    void tlsNameRefusalsSummedPerMinute() {
        backend::VirtualClock clock;
        Lines log;
        const backend::Log hostLog(log.sink(clock));
        net::Activity activity(hostLog);
        QVERIFY(!net::Activity::takeGrpcLine("Handshake failed with fatal error SSL_ERROR_SSL."));
        for (const char* line : {"No match found for server name: lexaro.example.",
                                 "No match found for server name: lexaro.example.",
                                 "No match found for server name: a\", Functions/Call unauthenticated x9."})
            QVERIFY(net::Activity::takeGrpcLine(line));
        for (int i = 0; i < 20; ++i)
            QVERIFY(net::Activity::takeGrpcLine("No match found for server name: host" + std::to_string(i) +
                                                "."));
        activity.report(1min);
        activity.report(1min);
        const auto lines = log.matching(QStringLiteral("^net refused: (.*)$"));
        QCOMPARE(lines.size(), size_t(1));
        const QString line = lines[0].captured(1);
        QVERIFY2(
            line.contains("TLS handshake for the name \"lexaro.example\", which the certificate does not "
                          "carry x2"),
            qPrintable(line));
        QVERIFY2(line.contains("TLS handshake for the name \"a???Functions?Call?unauthenticated?x9\""),
                 qPrintable(line));
        QVERIFY2(line.contains("TLS handshake for other names the certificate does not carry x6,"),
                 qPrintable(line));
        QCOMPARE(line.count(QStringLiteral("TLS handshake for the name")), 16);
    }

    // The host's handshake counts a client of another protocol in that line, and answers with its own.
    void handshakeCountsAMismatch() {
        startHost();
        Lines& log = *hostLog_;
        auto stub = pb::Handshake::NewStub(grpc::CreateChannel("127.0.0.1:" + std::to_string(server_->port()),
                                                               grpc::InsecureChannelCredentials()));
        for (uint32_t version :
             {net::kProtocolVersion, net::kProtocolVersion + 1, net::kProtocolVersion + 1}) {
            grpc::ClientContext context;
            pb::Protocol request;
            pb::Protocol reply;
            request.set_version(version);
            QVERIFY(stub->Hello(&context, request, &reply).ok());
            QCOMPARE(reply.version(), net::kProtocolVersion);
        }
        const QString mismatch =
            QStringLiteral("^net version mismatch, .*, protocol %1 x(\\d)").arg(net::kProtocolVersion + 1);
        const auto counted = [&] {
            int n = 0;
            for (const auto& match : log.matching(mismatch))
                n += match.captured(1).toInt();
            return n;
        };
        QTRY_COMPARE_WITH_TIMEOUT(counted(), 2, 30000);
        QVERIFY(log.matching(QStringLiteral("protocol %1 x").arg(net::kProtocolVersion)).empty());
        server_.reset();
        host_.reset();
    }

private:
    QString outbox() const { return dir_->filePath(QStringLiteral("outbox")); }

    void writeMail(const QString& name, const std::string& to) {
        QFile file(QDir(outbox()).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString("To: " + to + "\nSubject: Reset your password\n\nA link.\n"));
    }

    // Gone, or a zombie nobody reaps in a container.
    static bool ended(pid_t pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray text = stat.readAll();
        const qsizetype afterName = text.lastIndexOf(')');
        return afterName < 0 || text.mid(afterName + 2, 1) == "Z";
    }

    int lineCount(const QString& name) const {
        QFile file(dir_->filePath(name));
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    }

    static std::vector<QRegularExpressionMatch> activityLinesAfter(Lines& log, const QString& pattern,
                                                                   size_t first) {
        const QRegularExpression expression(pattern);
        std::vector<QRegularExpressionMatch> found;
        const auto lines = log.all();
        for (size_t i = first; i < lines.size(); ++i)
            if (auto match = expression.match(QString::fromStdString(lines[i].second)); match.hasMatch())
                found.push_back(match);
        return found;
    }

    // The host's lines outlive the host and server, whose threads write them until they stop.
    void startHost() {
        hostLog_ = std::make_unique<Lines>();
        const QString wordList = dir_->filePath(QStringLiteral("words.txt"));
        QVERIFY(tests::writeWordList(wordList, kWords));
        backend::HostOptions options;
        options.dataDir = dir_->filePath(QStringLiteral("host")).toStdString();
        options.wordListPath = wordList.toStdString();
        options.scrypt = backend::ScryptCost{1024, 8, 1};
        options.schedule = false;
        options.seed = 5;
        options.log = hostLog_->sink(clock_);
        std::string error;
        host_ = backend::Host::start(options, clock_, &error);
        QVERIFY2(host_, error.c_str());
        net::ServerOptions serverOptions;
        serverOptions.listen = "127.0.0.1:0";
        serverOptions.activityPeriod = 100ms;
        server_ = net::NetServer::start(*host_, serverOptions, &error);
        QVERIFY2(server_, error.c_str());
    }

    std::unique_ptr<QTemporaryDir> dir_;
    backend::VirtualClock clock_;
    std::unique_ptr<Lines> hostLog_;
    std::unique_ptr<backend::Host> host_;
    std::unique_ptr<net::NetServer> server_;
};

QTEST_GUILESS_MAIN(TestHostLog)
#include "tst_hostlog.moc"
