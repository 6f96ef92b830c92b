// The app's side of a network host on its own: how a call's status becomes what the player is
// told, the connection state followed as the channel reports it, and an exit that does not wait
// for a host that does not answer.

#include "backend/accounts/Accounts.h"
#include "net/proto/accounts.pb.h"
#include "net/proto/handshake.grpc.pb.h"
#include "platform/CallableFunctions.h"
#include "platform/DocumentStore.h"
#include "platform/HostStatus.h"
#include "platform/Preferences.h"
#include "platform/net/NetAuthService.h"
#include "platform/net/NetConnection.h"
#include "platform/wiring/AppServices.h"
#include "tests/support/TestMain.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>

#include <grpcpp/grpcpp.h>

namespace {

constexpr int kUnavailable = int(grpc::StatusCode::UNAVAILABLE);

// The app's services for a network host at `address`, with a session kept from an earlier run so
// that the listener stream opens at once.
std::unique_ptr<platform::AppServices> appFor(const QString& address, platform::Preferences& preferences) {
    preferences.setValue(platform::NetAuthService::tokenKey(address), QStringLiteral("kept-token"));
    preferences.setValue(platform::NetAuthService::userKey(address),
                         QStringLiteral(R"({"uid":"u1","anonymous":true})"));
    platform::Options options;
    options.host = address;
    platform::AppServices::Overrides overrides;
    overrides.preferences = &preferences;
    overrides.inMemory = true;
    QString error;
    auto app = platform::AppServices::start(options, &error, overrides);
    if (!app)
        qWarning("%s", qPrintable(error));
    return app;
}

} // namespace

class TestNetClient : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        platform::HostStatus::instance().setHost({});
        platform::HostStatus::instance().setConnected(true);
        platform::HostStatus::instance().setSignInProblem({});
    }

    void statusToOutcome_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("error");      // the account error the player's screen gets
        QTest::addColumn<QString>("reason"); // the outcome's message, or its problem when not answered
        QTest::addColumn<bool>("answered");  // the host answered the call itself

        const int network = backend::AuthNetworkError;
        QTest::newRow("refused connection")
            << kUnavailable
            << "failed to connect to all addresses; last error: UNKNOWN: ipv4:127.0.0.1:9: Failed to connect "
               "to remote host: Connection refused"
            << network << "connection refused" << false;
        QTest::newRow("untrusted certificate")
            << kUnavailable
            << "failed to connect to all addresses; last error: UNKNOWN: ipv4:10.0.0.1:7443: Ssl handshake "
               "failed: SSL_ERROR_SSL: error:1000007d:SSL routines:OPENSSL_internal:CERTIFICATE_VERIFY_FAILED"
            << network << "certificate not trusted" << false;
        QTest::newRow("certificate of another host")
            << kUnavailable
            << "failed to connect to all addresses; last error: UNKNOWN: ipv4:10.0.0.1:7443: Peer name "
               "game.example.org is not in peer certificate"
            << network << "the host's certificate names another host" << false;
        QTest::newRow("unavailable for no reason given") << kUnavailable << "The game host cannot be reached."
                                                         << network << "the host is not available" << false;
        QTest::newRow("deadline, whatever its text says")
            << int(grpc::StatusCode::DEADLINE_EXCEEDED) << "Deadline Exceeded: connection refused" << network
            << "no answer from the host" << false;
        QTest::newRow("other code, whatever its text says")
            << int(grpc::StatusCode::INTERNAL) << "handshake failed: connection refused" << network
            << "the host is not available" << false;
        QTest::newRow("cancelled") << int(grpc::StatusCode::CANCELLED) << "Cancelled" << network
                                   << "the host is not available" << false;
        QTest::newRow("host without the method") << int(grpc::StatusCode::UNIMPLEMENTED) << "" << network
                                                 << "this app needs a newer host" << false;
        QTest::newRow("host busy, in its own words")
            << int(grpc::StatusCode::RESOURCE_EXHAUSTED)
            << "Too many sign-ins are waiting; try again in a moment." << int(backend::AuthTooManyRequests)
            << "Too many sign-ins are waiting; try again in a moment." << false;
        QTest::newRow("session unknown to the host")
            << int(grpc::StatusCode::UNAUTHENTICATED) << "unknown session" << int(backend::AuthUserNotFound)
            << "No user is signed in." << true;
        QTest::newRow("answered with a refusal")
            << int(grpc::StatusCode::OK) << "" << int(backend::AuthWrongPassword) << "The password is wrong."
            << true;
    }

    // A call's status is read by its code: the words of gRPC's messages differ between versions; a
    // host that turns a call away for now is heard in its own words.
    void statusToOutcome() {
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(int, error);
        QFETCH(QString, reason);
        QFETCH(bool, answered);
        lexaro::net::AuthReply reply;
        reply.set_error(backend::AuthWrongPassword);
        reply.set_message("The password is wrong.");
        const grpc::Status status(grpc::StatusCode(code), message.toStdString());
        const auto outcome = platform::NetAuthService::outcomeOf(status, reply);
        QCOMPARE(outcome.error, error);
        QCOMPARE(outcome.unanswered, !answered);
        QCOMPARE(answered ? outcome.message : outcome.problem, reason);
        if (!answered)
            QCOMPARE(platform::NetConnection::problemOf(status), reason);
    }

    // The connection state on screen follows the channel's own reports: lost when the host goes,
    // back when it returns on the same port.
    void connectionStateFollowsTheChannel() {
        lexaro::net::Handshake::Service service; // any service: the channel only has to connect
        grpc::ServerBuilder builder;
        int port = 0;
        builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
        builder.RegisterService(&service);
        auto server = builder.BuildAndStart();
        QVERIFY(server && port != 0);
        platform::Preferences preferences(true);
        const QString address = QStringLiteral("127.0.0.1:%1").arg(port);
        auto app = appFor(address, preferences);
        QVERIFY(app);
        app->install();
        auto& status = platform::HostStatus::instance();
        // The kept session's check and the listener stream keep the channel busy.
        auto registration =
            app->store().addDocumentListener(QStringLiteral("games2/a"), [](auto&&, auto&&) {});
        server->Shutdown();
        server.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!status.connected(), 20000);

        grpc::ServerBuilder again;
        again.AddListeningPort(address.toStdString(), grpc::InsecureServerCredentials());
        again.RegisterService(&service);
        server = again.BuildAndStart();
        QVERIFY(server);
        QTRY_VERIFY_WITH_TIMEOUT(status.connected(), 20000);
        registration.remove();
        app.reset();
        server->Shutdown();
    }

    // A host that accepts connections and never answers: the app's services still go at once, with
    // the stream, the reads and the calls under way cancelled and none of their answers delivered.
    void exitDoesNotWaitForTheHost() {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        platform::Preferences preferences(true);
        auto app = appFor(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()), preferences);
        QVERIFY(app);
        int answers = 0;
        auto registration =
            app->store().addDocumentListener(QStringLiteral("games2/a"), [&](auto&&, auto&&) { ++answers; });
        app->store().getDocument(QStringLiteral("games2/a"), [&](auto&&, auto&&) { ++answers; });
        app->store().getDocuments(platform::Query(QStringLiteral("games2")),
                                  [&](auto&&, auto&&) { ++answers; });
        app->functions().invoke(QStringLiteral("getTime"), std::nullopt, [&](auto&&, auto&&) { ++answers; });
        app->auth().reload([&](auto&&) { ++answers; });
        QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), 20000);

        QElapsedTimer teardown;
        teardown.start();
        app.reset();
        // Far below the several seconds a wait on the network takes, far above the work itself.
        QVERIFY2(teardown.elapsed() < 2000, qPrintable(QString::number(teardown.elapsed())));
        registration.remove();
        QTest::qWait(100);
        QCOMPARE(answers, 0);
    }
};

LEXARO_TEST_MAIN(TestNetClient)
#include "tst_netclient.moc"
