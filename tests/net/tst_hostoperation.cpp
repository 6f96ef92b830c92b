// The host as an operator runs it: a backup taken while players play, and the lines of its log.

#include "backend/Host.h"
#include "net/Wire.h"
#include "net/proto/accounts.grpc.pb.h"
#include "net/proto/admin.grpc.pb.h"
#include "net/proto/functions.grpc.pb.h"
#include "net/server/AdminServer.h"
#include "net/server/NetServer.h"
#include "tests/net/WordListFile.h"
#include "tests/support/TestMain.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <grpcpp/grpcpp.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

namespace pb = lexaro::net;
using namespace std::chrono_literals;

namespace {

// Words over most of the alphabet, so that any board has some.
const char* const kWords[] = {"cat",  "dog",  "bird", "fish", "quiz", "jazz", "box",  "fox",  "wax",  "zip",
                              "jump", "king", "lamp", "milk", "nest", "open", "park", "rain", "star", "tree",
                              "sun",  "moon", "sky",  "web",  "gym",  "fly",  "hymn", "myth", "vex",  "hot"};

const std::string kPassword = "correct-horse-42";
const std::string kMail = "ann@example.org";

docs::Value submission(const std::string& word) {
    return docs::Value(docs::Map{{"purpose", "wordsubmissionupdated"}, {"word", word}});
}

} // namespace

class TestHostOperation : public QObject {
    Q_OBJECT

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        const QString words = dir_->filePath(QStringLiteral("words.txt"));
        QVERIFY(tests::writeWordList(words, kWords));
        options_ = backend::HostOptions{};
        options_.dataDir = dir_->filePath(QStringLiteral("host")).toStdString();
        options_.wordListPath = words.toStdString();
        options_.scrypt = backend::ScryptCost{1024, 8, 1};
        options_.schedule = false;
        options_.seed = 5;
        options_.log = [this](backend::LogTopic, backend::LogLevel, const std::string& line) {
            std::lock_guard lock(linesMutex_);
            lines_.push_back(line);
        };
    }

    void cleanup() {
        admin_.reset();
        server_.reset();
        host_.reset();
    }

    void backupHoldsAConsistentCopy_data() {
        QTest::addColumn<bool>("running");
        QTest::newRow("through the running host, under load") << true;
        QTest::newRow("from the directory of a stopped host") << false;
    }

    // The copy holds every game whose results were written before the backup began, and pairs every
    // account with its player document even while players are created and deleted during the copy;
    // a host starts on it as on the original.
    void backupHoldsAConsistentCopy() {
        QFETCH(bool, running);
        startHost();
        QStringList finished;
        for (int game = 0; game < 2; ++game)
            finished << QString::fromStdString(playGame({signUp(), signUp()}));

        std::atomic<bool> stop{false};
        std::atomic<int> created{0};
        std::vector<std::thread> drivers;
        if (running) {
            std::string error;
            admin_ = net::AdminServer::start(*host_, net::adminSocketPath(options_.dataDir), &error);
            QVERIFY2(admin_, error.c_str());
            host_->runDue();
            // Players come and go on several threads, so that the copy meets creations and deletions
            // half done.
            for (int d = 0; d < 3; ++d) {
                drivers.emplace_back([&, d] {
                    for (int i = 0; !stop; ++i) {
                        const std::string uid = host_->accounts().createAnonymous().account->uid;
                        // Only players who never joined a game leave: results written for a game
                        // would give a leaving player's document back, copy or no copy.
                        if (i % 3 == 2)
                            (void)host_->accounts().deleteAccount(uid);
                        else
                            (void)host_->functions().call("submitWordThree", backend::CallContext{uid},
                                                          submission(kWords[i % std::size(kWords)]));
                        if (d == 0 && i % 50 == 49) { // games go on finishing while the copy is taken
                            clock_->advance(120s);
                            host_->runDue();
                        }
                        ++created;
                    }
                });
            }
            QTRY_VERIFY(created > 20);
        } else {
            host_.reset();
        }

        const QString copy = dir_->filePath(QStringLiteral("copy"));
        QProcess backup;
        backup.start(QStringLiteral(LEXARO_HOST_EXECUTABLE),
                     {"--backup", copy, "--data-dir", QString::fromStdString(options_.dataDir), "--word-list",
                      QString::fromStdString(options_.wordListPath)});
        QVERIFY(backup.waitForFinished(60000));
        stop = true;
        for (std::thread& driver : drivers)
            driver.join();
        QVERIFY2(backup.exitCode() == 0, backup.readAllStandardError().constData());
        QVERIFY(backup.readAllStandardOutput().contains(running ? "from the running host" : "backed up"));
        QVERIFY(!QFileInfo::exists(copy + QStringLiteral(".partial")));

        {
            // Read as the backup left it, before a host's start-up could mend anything; opening the
            // databases writes to them, so this reads a duplicate and the host starts on the copy.
            const std::string duplicate = dir_->filePath(QStringLiteral("duplicate")).toStdString();
            std::filesystem::copy(copy.toStdString(), duplicate, std::filesystem::copy_options::recursive);
            std::string error;
            auto store = backend::Store::open(duplicate + "/store", &error);
            QVERIFY2(store, error.c_str());
            auto accounts = backend::Accounts::open(duplicate + "/auth", options_.scrypt, &error);
            QVERIFY2(accounts, error.c_str());
            for (const QString& game : finished)
                QVERIFY2(docs::find(*store->get("games2/" + game.toStdString()), "allranks"),
                         qPrintable(game));
            const std::vector<std::string> uids = accounts->uids();
            QVERIFY(uids.size() >= 4);
            for (const std::string& uid : uids)
                QVERIFY2(store->exists("users/" + uid), uid.c_str());
            for (const backend::Document& player : store->query(backend::Query{"users", {}, {}, {}}))
                QVERIFY2(accounts->account(player.id), player.id.c_str());
        }
        options_.dataDir = copy.toStdString();
        std::string error;
        QVERIFY2(backend::Host::start(options_, *clock_, &error), error.c_str());
    }

    // A backup never lands on other data, and the players' port does not serve the backup.
    void backupRefusals() {
        startHost();
        std::string error;
        admin_ = net::AdminServer::start(*host_, net::adminSocketPath(options_.dataDir), &error);
        QVERIFY2(admin_, error.c_str());
        QDir(dir_->path()).mkpath(QStringLiteral("taken/something"));
        QProcess backup;
        backup.start(QStringLiteral(LEXARO_HOST_EXECUTABLE),
                     {"--backup", dir_->filePath(QStringLiteral("taken")), "--data-dir",
                      QString::fromStdString(options_.dataDir)});
        QVERIFY(backup.waitForFinished(30000));
        QCOMPARE(backup.exitCode(), 2);
        QVERIFY(QFileInfo::exists(dir_->filePath(QStringLiteral("taken/something"))));

        auto stub = pb::Admin::NewStub(grpc::CreateChannel("127.0.0.1:" + std::to_string(server_->port()),
                                                           grpc::InsecureChannelCredentials()));
        grpc::ClientContext context;
        auto reader = stub->Backup(&context, pb::BackupRequest());
        pb::BackupChunk chunk;
        QVERIFY(!reader->Read(&chunk));
        QCOMPARE(reader->Finish().error_code(), grpc::StatusCode::UNIMPLEMENTED);
    }

    // A game's line counts its players and words; the activity line counts the connections and
    // calls, and refused calls are summed by kind. No line holds a token, a mail address or a
    // password.
    void logLinesOfAGame() {
        startHost(50ms);
        auto channel = grpc::CreateChannel("127.0.0.1:" + std::to_string(server_->port()),
                                           grpc::InsecureChannelCredentials());
        auto accounts = pb::Accounts::NewStub(channel);
        auto functions = pb::Functions::NewStub(channel);
        std::vector<std::string> tokens;
        for (int i = 0; i < 2; ++i) {
            grpc::ClientContext context;
            pb::AuthReply reply;
            QVERIFY(accounts->SignInAnonymously(&context, pb::Empty(), &reply).ok());
            tokens.push_back(reply.session_token());
        }
        {
            grpc::ClientContext context;
            context.AddMetadata(net::kSessionKey, tokens[0]);
            pb::Credential credential;
            credential.set_email(kMail);
            credential.set_password(kPassword);
            pb::AuthReply reply;
            QVERIFY(accounts->Link(&context, credential, &reply).ok());
            QCOMPARE(reply.error(), 0);
        }
        host_->runDue();
        for (const std::string& token : tokens) {
            for (const char* word : kWords) {
                grpc::ClientContext context;
                context.AddMetadata(net::kSessionKey, token);
                pb::CallRequest request;
                request.set_name("submitWordThree");
                request.set_has_data(true);
                request.set_data(net::encode(submission(word)));
                pb::CallReply reply;
                QVERIFY(functions->Call(&context, request, &reply).ok());
            }
        }
        for (int i = 0; i < 3; ++i) { // a wrong password, and a token the host never issued
            grpc::ClientContext signIn;
            pb::Credential credential;
            credential.set_email(kMail);
            credential.set_password("wrong-" + kPassword);
            pb::AuthReply reply;
            QVERIFY(accounts->SignIn(&signIn, credential, &reply).ok());
            grpc::ClientContext forged;
            forged.AddMetadata(net::kSessionKey, std::string(43, 'A'));
            pb::CallRequest request;
            request.set_name("getTime");
            pb::CallReply answer;
            QCOMPARE(functions->Call(&forged, request, &answer).error_code(),
                     grpc::StatusCode::UNAUTHENTICATED);
        }
        clock_->advance(88s);
        host_->runDue();

        const QRegularExpression game(
            QStringLiteral("^game \\S+: 2 players, [1-9]\\d* words?, results written in \\d+ ms$"));
        const QRegularExpression activity(QStringLiteral(
            "^\\d+ connections?, \\d+ streams?, [\\d.]+ calls/s, \\d+ verdicts?, verdict p99 [\\d.]+ ms$"));
        QTRY_VERIFY(anyLine(game));
        QTRY_VERIFY(anyLine(activity));
        // Refusals are summed per kind in each period; the calls may span several.
        QTRY_COMPARE(refusals(QStringLiteral("Accounts/SignIn error 17009")), 3);
        QTRY_COMPARE(refusals(QStringLiteral("Functions/Call unauthenticated")), 3);
        server_.reset();
        std::lock_guard lock(linesMutex_);
        for (const std::string& line : lines_) {
            QVERIFY2(line.find(kMail) == std::string::npos && line.find(kPassword) == std::string::npos,
                     line.c_str());
            for (const std::string& token : tokens)
                QVERIFY2(line.find(token) == std::string::npos, line.c_str());
        }
    }

    // lexaro-host itself says when it starts (version, address, transport, data, threads) and when
    // it stops on SIGTERM, which it does cleanly, and writes no secret a client sent it.
    void hostProcessLogsStartAndStop() {
        QProcess host;
        host.start(QStringLiteral(LEXARO_HOST_EXECUTABLE),
                   {"--listen", "127.0.0.1:0", "--data-dir", dir_->filePath(QStringLiteral("process")),
                    "--word-list", QString::fromStdString(options_.wordListPath)});
        QByteArray err;
        const QRegularExpression started(
            QStringLiteral("started: version [\\d.]+, listening on 127\\.0\\.0\\.1:(\\d+) \\(plain text, "
                           "loopback only\\), data "
                           "directory \\S+process, \\d+ cores, results written on \\d+ threads\\n"));
        QRegularExpressionMatch match;
        QTRY_VERIFY_WITH_TIMEOUT((err += host.readAllStandardError(),
                                  match = started.match(QString::fromUtf8(err)), match.hasMatch()),
                                 20000);
        auto accounts = pb::Accounts::NewStub(grpc::CreateChannel(
            "127.0.0.1:" + match.captured(1).toStdString(), grpc::InsecureChannelCredentials()));
        grpc::ClientContext context;
        pb::AuthReply reply;
        QVERIFY(accounts->SignInAnonymously(&context, pb::Empty(), &reply).ok());
        QVERIFY(!reply.session_token().empty());

        host.terminate();
        QVERIFY(host.waitForFinished(20000));
        QCOMPARE(host.exitStatus(), QProcess::NormalExit);
        QCOMPARE(host.exitCode(), 0);
        err += host.readAllStandardError();
        QVERIFY2(err.contains("SIGTERM: stopping\n") && err.endsWith("stopped\n"), err.constData());
        QVERIFY2(!err.contains(QByteArray::fromStdString(reply.session_token())), err.constData());
    }

private:
    void startHost(std::chrono::milliseconds activityPeriod = 1min) {
        clock_ = std::make_unique<backend::VirtualClock>();
        std::string error;
        host_ = backend::Host::start(options_, *clock_, &error);
        QVERIFY2(host_, error.c_str());
        net::ServerOptions serverOptions;
        serverOptions.listen = "127.0.0.1:0";
        serverOptions.activityPeriod = activityPeriod;
        server_ = net::NetServer::start(*host_, serverOptions, &error);
        QVERIFY2(server_, error.c_str());
    }

    std::string signUp() { return host_->accounts().createAnonymous().account->uid; }

    // One whole game on the host: each player submits every word; returns the game's id once its
    // results are written.
    std::string playGame(const std::vector<std::string>& players) {
        host_->runDue();
        const auto latest = host_->store().query(backend::Query{"games2", {}, "date", 1});
        for (const std::string& uid : players)
            for (const char* word : kWords)
                (void)host_->functions().call("submitWordThree", backend::CallContext{uid}, submission(word));
        clock_->advance(88s);
        host_->runDue();
        clock_->advance(32s);
        return latest.empty() ? std::string() : latest.front().id;
    }

    bool anyLine(const QRegularExpression& pattern) {
        std::lock_guard lock(linesMutex_);
        return std::any_of(lines_.begin(), lines_.end(), [&](const std::string& line) {
            return pattern.match(QString::fromStdString(line)).hasMatch();
        });
    }

    // The refusals of `kind` over every "refused" line.
    int refusals(const QString& kind) {
        const QRegularExpression count(QRegularExpression::escape(kind) + QStringLiteral(" x(\\d+)"));
        std::lock_guard lock(linesMutex_);
        int total = 0;
        for (const std::string& line : lines_) {
            const QString text = QString::fromStdString(line);
            if (text.startsWith(QLatin1String("refused: ")))
                total += count.match(text).captured(1).toInt();
        }
        return total;
    }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<backend::VirtualClock> clock_;
    backend::HostOptions options_;
    std::mutex linesMutex_;
    std::vector<std::string> lines_;
    std::unique_ptr<backend::Host> host_;
    std::unique_ptr<net::NetServer> server_;
    std::unique_ptr<net::AdminServer> admin_;
};

LEXARO_TEST_MAIN(TestHostOperation)
#include "tst_hostoperation.moc"
