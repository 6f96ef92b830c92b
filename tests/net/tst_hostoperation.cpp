// The host as an operator runs it: a backup taken while players play, and the lines of its log.

#include "backend/Host.h"
#include "net/Wire.h"
#include "net/proto/accounts.grpc.pb.h"
#include "net/proto/admin.grpc.pb.h"
#include "net/proto/functions.grpc.pb.h"
#include "net/server/Activity.h"
#include "net/server/AdminServer.h"
#include "net/server/NetServer.h"
#include "net/server/ThreadBudget.h"
#include "tests/net/WordListFile.h"
#include "tests/support/TestMain.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <grpc/support/log.h>
#include <grpcpp/grpcpp.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDirIterator>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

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

// Every file and folder under `dir` with its content, permissions and owner.
std::map<QString, std::tuple<QByteArray, QFile::Permissions, uint>> everyFile(const QString& dir) {
    std::map<QString, std::tuple<QByteArray, QFile::Permissions, uint>> all;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        QByteArray bytes;
        if (it.fileInfo().isFile() && f.open(QIODevice::ReadOnly))
            bytes = f.readAll();
        all[path] = {bytes, f.permissions(), it.fileInfo().ownerId()};
    }
    return all;
}

// A self-signed certificate and its key, as PEM files.
bool writeCertificate(const QString& certFile, const QString& keyFile) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    bool ok = key && cert;
    if (ok) {
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), 0);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        ok = X509_sign(cert, key, EVP_sha256()) > 0;
    }
    FILE* c = ok ? std::fopen(QFile::encodeName(certFile).constData(), "w") : nullptr;
    FILE* k = c ? std::fopen(QFile::encodeName(keyFile).constData(), "w") : nullptr;
    ok = k && PEM_write_X509(c, cert) && PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
    for (FILE* f : {c, k})
        if (f)
            std::fclose(f);
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok;
}

// A socket listening on a free port of 127.0.0.1; its port in *port.
int listenOnLoopback(int* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), size) != 0 || ::listen(fd, 1) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) != 0)
        return -1;
    *port = ntohs(addr.sin_port);
    return fd;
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

    // The copy holds every game whose results were written before the backup began, and a record
    // larger than gRPC's default message limit (a big game's results are), and pairs every account
    // with its player document even while players are created and deleted during the copy; a host
    // starts on it as on the original.
    void backupHoldsAConsistentCopy() {
        QFETCH(bool, running);
        startHost();
        QStringList finished;
        for (int game = 0; game < 2; ++game)
            finished << QString::fromStdString(playGame({signUp(), signUp()}));
        const std::string large(9 << 20, 'w');
        QVERIFY(host_->store().set("announcements/large", docs::Map{{"text", large}}).ok());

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
            const auto copied = store->get("announcements/large");
            QVERIFY(copied && docs::textOr(*copied, "text") == large);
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

    // A client that asks for a name the certificate does not carry is refused at each attempt, and
    // gRPC writes a line of its own each time: the host sums them by name in its refused line.
    void tlsRefusalsForAnotherNameSummed() {
        const QString cert = dir_->filePath(QStringLiteral("cert.pem"));
        QVERIFY(writeCertificate(cert, dir_->filePath(QStringLiteral("key.pem"))));
        static std::atomic<int> forwarded{0};
        forwarded = 0;
        // As lexaro-host hands gRPC's lines to its log.
        gpr_set_log_function([](gpr_log_func_args* args) {
            if (net::Activity::takeGrpcLine(args->message))
                return;
            forwarded += std::strstr(args->message, "server name") ? 1 : 0;
            std::fprintf(stderr, "grpc: %s\n", args->message);
        });
        startHost(50ms, true);
        QFile pem(cert);
        QVERIFY(pem.open(QIODevice::ReadOnly));
        grpc::SslCredentialsOptions trust;
        trust.pem_root_certs = pem.readAll().toStdString();
        for (int i = 0; i < 3; ++i) {
            grpc::ChannelArguments arguments;
            arguments.SetSslTargetNameOverride("other.example");
            arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1); // a handshake of its own each time
            auto channel = grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(server_->port()),
                                                     grpc::SslCredentials(trust), arguments);
            QVERIFY(!channel->WaitForConnected(std::chrono::system_clock::now() + 2s));
        }
        const QString kind = QStringLiteral(
            "TLS handshake for the name \"other.example\", which the certificate does not carry");
        QTRY_VERIFY(refusals(kind) >= 3);
        QCOMPARE(forwarded.load(), 0);
    }

    void refusedStartChangesNothing_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("arguments"); // DIR: the test's folder; PORT: a port in use
        QTest::addColumn<QString>("reason");
        const QStringList serve{"--listen", "127.0.0.1:0", "--data-dir", "DIR/host"};
        const QStringList tls{"--listen", "127.0.0.1:0", "--data-dir", "DIR/new"};
        QTest::newRow("a file in the admin socket's place")
            << "socket file" << serve << "DIR/host/admin.sock holds something else than a socket";
        QTest::newRow("a data directory too long for the admin socket")
            << "" << QStringList{"--listen", "127.0.0.1:0", "--data-dir", "DIR/" + QString(100, 'd')}
            << "is too long for a Unix socket";
        QTest::newRow("a missing certificate")
            << "" << tls + QStringList{"--tls-cert", "DIR/none.pem", "--tls-key", "DIR/key.pem"}
            << "cannot read the TLS certificate DIR/none.pem: No such file or directory";
        QTest::newRow("a junk certificate")
            << "" << tls + QStringList{"--tls-cert", "DIR/words.txt", "--tls-key", "DIR/key.pem"}
            << "the TLS certificate DIR/words.txt holds no PEM certificate";
        QTest::newRow("a junk key") << ""
                                    << tls + QStringList{"--tls-cert", "DIR/cert.pem", "--tls-key",
                                                         "DIR/words.txt"}
                                    << "the TLS key DIR/words.txt holds no PEM private key";
        QTest::newRow("the key of another certificate")
            << "" << tls + QStringList{"--tls-cert", "DIR/cert.pem", "--tls-key", "DIR/other-key.pem"}
            << "the TLS key DIR/other-key.pem does not belong to the certificate DIR/cert.pem";
        QTest::newRow("the port taken on the other loopback family")
            << "" << QStringList{"--listen", "[::1]:PORT", "--data-dir", "DIR/new"}
            << "another program uses port PORT on 127.0.0.1";
        QTest::newRow("a listen address not this machine's")
            << "" << QStringList{"--listen",   "10.255.255.1:PORT", "--data-dir", "DIR/new",
                                 "--tls-cert", "DIR/cert.pem",      "--tls-key",  "DIR/key.pem"}
            << "cannot listen on 10.255.255.1:PORT: 10.255.255.1 is not an address of this machine";

        for (const char* wide : {"0.0.0.0/0", "::/0", "10.0.0.0/7", "2001:db8::/31"})
            QTest::newRow(qPrintable(QStringLiteral("a trusted network as wide as %1").arg(wide)))
                << "" << serve + QStringList{"--trusted-networks", QStringLiteral("10.1.0.0/16,%1").arg(wide)}
                << QStringLiteral("a trusted network must be no wider than /%1, not \"%2\"")
                       .arg(QString::fromLatin1(wide).contains(':') ? "32" : "8", wide);
        QTest::newRow("a trusted network with bits past its prefix")
            << "" << serve + QStringList{"--trusted-networks", "10.1.2.3/8"}
            << "a trusted network has no address bits past its prefix, not \"10.1.2.3/8\"";
        QTest::newRow("an unfinished backup") << "unfinished backup" << serve << "is an unfinished backup";
        // Files the command made would be root's, and the owner's host could not open them.
        QTest::newRow("a repair of another user's data directory")
            << "another owner" << QStringList{"--repair-store", "--data-dir", "DIR/host"}
            << "the data directory DIR/host belongs to the user nobody: run --repair-store as that user";
        QTest::newRow("a statistics rebuild of another user's data directory")
            << "another owner" << QStringList{"--rebuild-statistics", "--data-dir", "DIR/host"}
            << "belongs to the user nobody: run --rebuild-statistics as that user";
        QTest::newRow("a backup of another user's stopped host")
            << "another owner" << QStringList{"--backup", "DIR/copy", "--data-dir", "DIR/host"}
            << "no host runs on DIR/host, which belongs to the user nobody: run the backup as that user";
        QTest::newRow("damaged data")
            << "damaged" << serve << "`lexaro-host --repair-store --data-dir DIR/host` keeps a copy";
        QTest::newRow("a backup into the data directory")
            << "host" << QStringList{"--backup", "DIR/host/store/copy", "--data-dir", "DIR/host"}
            << "lies inside the data directory DIR/host";
    }

    // A refused start or maintenance command says why in one line, exits with 2, and leaves every
    // file as it was: no data opened, no folder made, no owner changed.
    void refusedStartChangesNothing() {
        QFETCH(QString, setup);
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        const QString root = dir_->path();
        QVERIFY(writeCertificate(root + "/cert.pem", root + "/key.pem"));
        QVERIFY(writeCertificate(root + "/other-cert.pem", root + "/other-key.pem"));
        const QString host = root + "/host";
        if (setup == "host" || setup == "damaged" || setup == "socket file" || setup == "another owner") {
            startHost();
            cleanup();
        }
        if (setup == "another owner") {
            if (::geteuid() != 0)
                QSKIP("giving files to another user needs root");
            const passwd* nobody = ::getpwnam("nobody");
            QVERIFY(nobody);
            QVERIFY(::lchown(QFile::encodeName(host).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
            QDirIterator files(host, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDirIterator::Subdirectories);
            while (files.hasNext())
                QVERIFY(::lchown(QFile::encodeName(files.next()).constData(), nobody->pw_uid,
                                 nobody->pw_gid) == 0);
        }
        if (setup == "damaged")
            QVERIFY(QFile::remove(host + "/store/CURRENT"));
        if (setup == "socket file") {
            QFile file(host + "/admin.sock");
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        if (setup == "unfinished backup") {
            QVERIFY(QDir().mkpath(host));
            QFile marker(host + "/lexaro-backup-unfinished");
            QVERIFY(marker.open(QIODevice::WriteOnly));
        }
        int port = 0;
        const int taken = listenOnLoopback(&port);
        QVERIFY(taken >= 0);
        reason.replace("DIR", root).replace("PORT", QString::number(port));
        for (QString& argument : arguments)
            argument.replace("DIR", root).replace("PORT", QString::number(port));
        arguments << "--word-list" << QString::fromStdString(options_.wordListPath);

        const auto before = everyFile(root);
        QProcess process;
        process.start(QStringLiteral(LEXARO_HOST_EXECUTABLE), arguments);
        QVERIFY(process.waitForFinished(30000));
        ::close(taken);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QCOMPARE(process.exitCode(), 2);
        QVERIFY2(err.startsWith("lexaro-host: ") && err.count('\n') == 1 && err.contains(reason),
                 qPrintable(err));
        QVERIFY(everyFile(root) == before);
    }

    // lexaro-host itself says when it starts (version, address, transport, data, threads, trusted
    // networks) and when it stops on SIGTERM, which it does cleanly, and writes no secret a client
    // sent it.
    void hostProcessLogsStartAndStop() {
        QProcess host;
        host.start(QStringLiteral(LEXARO_HOST_EXECUTABLE),
                   {"--listen", "127.0.0.1:0", "--data-dir", dir_->filePath(QStringLiteral("process")),
                    "--word-list", QString::fromStdString(options_.wordListPath), "--trusted-networks",
                    "10.1.0.0/16,2001:db8::/48"});
        QByteArray err;
        const QRegularExpression started(
            QStringLiteral("started: version [\\d.]+, listening on 127\\.0\\.0\\.1:(\\d+) \\(plain text, "
                           "loopback only\\), data "
                           "directory \\S+process, \\d+ cores, results written on \\d+ threads, trusted "
                           "networks 10\\.1\\.0\\.0/16, 2001:db8::/48\\n"));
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

    // The host's threads are the table's: ARCHITECTURE.md writes the same table, the start-up line
    // counts each row for this machine, and the running host has no thread of its own outside a
    // row nor more than a row's count.
    void threadsAreTheTable() {
        QFile architecture(QStringLiteral(LEXARO_SOURCE_DIR "/ARCHITECTURE.md"));
        QVERIFY(architecture.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(architecture.readAll());
        std::map<QString, int> rows;
        for (const net::HostThread& t : net::hostThreads()) {
            const QString row = QStringLiteral("| `%1` | %2 | %3 | %4 |")
                                    .arg(QString::fromUtf8(t.name.data(), qsizetype(t.name.size())),
                                         QString::fromUtf8(t.countRule.data(), qsizetype(t.countRule.size())),
                                         QString::fromUtf8(t.does.data(), qsizetype(t.does.size())),
                                         QString::fromUtf8(t.waitsOn.data(), qsizetype(t.waitsOn.size())));
            QVERIFY2(written.contains(row), qPrintable("ARCHITECTURE.md lacks " + row));
            rows[QString::fromUtf8(t.name.data(), qsizetype(t.name.size()))] = 0;
        }

        QProcess host;
        host.start(QStringLiteral(LEXARO_HOST_EXECUTABLE),
                   {"--listen", "127.0.0.1:0", "--data-dir", dir_->filePath(QStringLiteral("threads")),
                    "--word-list", QString::fromStdString(options_.wordListPath), "--mail-command", "true"});
        QByteArray err;
        const QRegularExpression line(QStringLiteral("threads: at most (\\d+) on (\\d+) cores whatever the "
                                                     "number of clients \\(([^;]*);"));
        QRegularExpressionMatch match;
        QTRY_VERIFY_WITH_TIMEOUT((err += host.readAllStandardError(),
                                  match = line.match(QString::fromUtf8(err)),
                                  match.hasMatch() && err.contains("started: ")),
                                 20000);
        const int cores = match.captured(2).toInt();
        QCOMPARE(match.captured(1).toInt(), net::threadBudget(cores));
        for (const QString& counted : match.captured(3).split(QStringLiteral(", "))) {
            const QStringList parts = counted.split(' ');
            QCOMPARE(parts.size(), 2);
            QVERIFY2(rows.count(parts[1]), qPrintable(parts[1]));
            rows[parts[1]] = parts[0].toInt();
        }
        for (const net::HostThread& t : net::hostThreads())
            QCOMPARE(rows[QString::fromUtf8(t.name.data(), qsizetype(t.name.size()))], t.count(cores));

        // A pool's or the queues' threads are numbered after their row's name.
        const QRegularExpression numbered(QStringLiteral("-\\d+$"));
        std::map<QString, int> running;
        int total = 0;
        QDirIterator tasks(QStringLiteral("/proc/%1/task").arg(host.processId()),
                           QDir::Dirs | QDir::NoDotAndDotDot);
        while (tasks.hasNext()) {
            QFile comm(tasks.next() + QStringLiteral("/comm"));
            if (!comm.open(QIODevice::ReadOnly))
                continue; // ended meanwhile
            ++total;
            const QString name = QString::fromUtf8(comm.readAll()).trimmed();
            if (name.startsWith(QStringLiteral("lx-")))
                ++running[rows.count(name) ? name : QString(name).remove(numbered)];
        }
        QVERIFY(total <= net::threadBudget(cores));
        QVERIFY(running.count(QStringLiteral("lx-words")) && running.count(QStringLiteral("lx-mail")));
        for (const auto& [name, count] : running) {
            QVERIFY2(rows.count(name), qPrintable(name + " is not in the table"));
            QVERIFY2(count <= rows[name], qPrintable(name));
        }
        host.terminate();
        QVERIFY(host.waitForFinished(20000));
    }

private:
    void startHost(std::chrono::milliseconds activityPeriod = 1min, bool tls = false) {
        clock_ = std::make_unique<backend::VirtualClock>();
        std::string error;
        host_ = backend::Host::start(options_, *clock_, &error);
        QVERIFY2(host_, error.c_str());
        net::ServerOptions serverOptions;
        serverOptions.listen = "127.0.0.1:0";
        serverOptions.activityPeriod = activityPeriod;
        if (tls) {
            serverOptions.tlsCertFile = dir_->filePath(QStringLiteral("cert.pem")).toStdString();
            serverOptions.tlsKeyFile = dir_->filePath(QStringLiteral("key.pem")).toStdString();
        }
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
