// Mail links: opening verification and reset links through the real auth service over an account
// store, and handing a link to the running copy over the local socket.

#include "app/MailLinks.h"
#include "backend/accounts/Accounts.h"
#include "platform/LinkChannel.h"
#include "platform/local/LocalAuthService.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestServices.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <thread>

using namespace std::chrono_literals;

namespace {

// A low scrypt cost, 1u << 10 being 1024, so every password hash in these tests is quick.
constexpr backend::ScryptCost kCheap{1u << 10, 8, 1};
const QString kEmail = QStringLiteral("me@example.com");

// The link in the newest mail of the outbox.
QString lastLink(const QString& outbox) {
    // Mail files are sorted by name and the last one is read. No file, an unreadable file or no
    // match all give an empty string.
    const QStringList files = QDir(outbox).entryList(QDir::Files, QDir::Name);
    if (files.isEmpty())
        return {};
    QFile file(QDir(outbox).filePath(files.last()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // \S+ takes the link up to the next whitespace, so the whole query string comes back with it.
    const auto match =
        QRegularExpression(QStringLiteral("lexaro://\\S+")).match(QString::fromUtf8(file.readAll()));
    return match.hasMatch() ? match.captured(0) : QString();
}

} // namespace

class TestMailLinks : public QObject {
    Q_OBJECT

private:
    // One fresh setup per test. Members are built in declaration order, so env, outbox and clock
    // exist before the constructor uses them. They are torn down in reverse, so auth goes before
    // the accounts it refers to.
    struct World {
        lexaro::test::TestServices env;
        QTemporaryDir outbox;
        backend::VirtualClock clock;
        std::unique_ptr<backend::Accounts> accounts;
        std::unique_ptr<platform::LocalAuthService> auth;
        MailLinks links;
        std::string uid;

        World() {
            std::string error;
            // The outbox and clock are set before any account exists. Mail therefore lands in the
            // temporary outbox, and link times follow the virtual clock that the tests advance.
            accounts = backend::Accounts::open({}, kCheap, &error);
            accounts->setClock(&clock);
            accounts->setOutboxDirectory(outbox.path().toStdString());
            // The account starts anonymous and is then linked to kEmail with secret1, the address
            // and password that signIn and passwordIs use.
            auto created = accounts->createAnonymous();
            uid = created.account->uid;
            accounts->linkEmail(uid, kEmail.toStdString(), "secret1");
            auth = std::make_unique<platform::LocalAuthService>(*accounts, env.preferences);
            // Publishes this auth service through platform::services(), where code reading the
            // shared services finds it.
            platform::services().auth = auth.get();
        }
        // Signs this copy in to the account, as a player who then asks for the mail would be.
        bool signIn() {
            bool done = false;
            // done is set only when the callback reports no error. With qWaitFor's default 5 s
            // timeout, signIn otherwise returns false.
            auth->signIn(kEmail, QStringLiteral("secret1"),
                         [&](const auto&, const auto& error) { done = !error; });
            return QTest::qWaitFor([&] { return done; });
        }
        bool passwordIs(const char* password) {
            // Asks the account store directly, so the check does not pass through the signed-in
            // LocalAuthService.
            return accounts->signInWithEmail(kEmail.toStdString(), password).ok();
        }
    };

private slots:
    // The rows trace a one-hour lifetime. Opened at 0 or 59 minutes, the link verifies; at 61 it
    // has expired and verifies nothing. Opened twice, the second open reports kUsed, while the
    // first has already verified the account.
    void verificationLinks_data() {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("opens");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("verified");
        QTest::newRow("fresh") << 0 << 1 << MailLinks::kVerified << true;
        QTest::newRow("just within the hour") << 59 << 1 << MailLinks::kVerified << true;
        QTest::newRow("expired") << 61 << 1 << MailLinks::kExpired << false;
        QTest::newRow("used twice") << 0 << 2 << MailLinks::kUsed << true;
    }
    void verificationLinks() {
        QFETCH(int, minutes);
        QFETCH(int, opens);
        QFETCH(QString, message);
        QFETCH(bool, verified);
        World w;
        QVERIFY(w.signIn());
        QVERIFY(w.accounts->sendEmailVerification(w.uid).ok());
        const QString link = lastLink(w.outbox.path());
        // Checks the mail's link against the verification form before anything is opened.
        QVERIFY(link.startsWith("lexaro://auth/action?mode=verifyEmail&oobCode="));
        w.clock.advance(std::chrono::minutes(minutes));
        for (int i = 0; i < opens; ++i) {
            // Clearing first makes the wait below see this open's message rather than one left by
            // the previous open.
            w.links.clearMessage();
            w.links.open(link);
            // QTRY_VERIFY keeps the event loop running, up to its default 5 s, while the link is
            // handled.
            QTRY_VERIFY(!w.links.message().isEmpty());
        }
        QCOMPARE(w.links.message(), message);
        QCOMPARE(w.accounts->account(w.uid)->emailVerified, verified);
        // The signed-in copy learns it from the reload that follows.
        QTRY_COMPARE(w.auth->currentUser()->isEmailVerified, verified);
        // A verification link never shows the password reset page.
        QVERIFY(!w.links.resetShown());
    }

    // Matching entries that are long enough change the password and close the page with
    // kPasswordChanged. Differing or short entries leave the page open with an error and no
    // message. At 60 minutes the link has already expired, so the page never opens and the entries
    // go unused.
    void resetLinks_data() {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("repeated");
        QTest::addColumn<QString>("pageError");
        QTest::addColumn<QString>("message");
        QTest::newRow("new password") << 0 << "brand-new"
                                      << "brand-new"
                                      << "" << MailLinks::kPasswordChanged;
        QTest::newRow("entries differ") << 0 << "brand-new"
                                        << "brand-old" << MailLinks::kMismatch << "";
        QTest::newRow("too short") << 0 << "short"
                                   << "short" << MailLinks::kTooShort << "";
        QTest::newRow("expired") << 60 << ""
                                 << ""
                                 << "" << MailLinks::kExpired;
    }
    void resetLinks() {
        QFETCH(int, minutes);
        QFETCH(QString, password);
        QFETCH(QString, repeated);
        QFETCH(QString, pageError);
        QFETCH(QString, message);
        World w;
        QVERIFY(w.signIn());
        QVERIFY(w.accounts->sendPasswordReset(kEmail.toStdString()).ok());
        const QString link = lastLink(w.outbox.path());
        w.clock.advance(std::chrono::minutes(minutes));
        w.links.open(link);
        // Opening ends in one of two ways, the reset page or a message, and either one ends the
        // wait.
        QTRY_VERIFY(w.links.resetShown() || !w.links.message().isEmpty());
        // Only the expired row comes here, and the old password must still work.
        if (!w.links.resetShown()) {
            QCOMPARE(w.links.message(), message);
            QVERIFY(w.passwordIs("secret1"));
            return;
        }
        QCOMPARE(w.links.resetEmail(), kEmail);
        w.links.confirmReset(password, repeated);
        // confirmReset finishes asynchronously; resetBusy turning false marks its end.
        QTRY_VERIFY(!w.links.resetBusy());
        QCOMPARE(w.links.resetError(), pageError);
        // The page stays open exactly when it shows an error.
        QCOMPARE(w.links.resetShown(), !pageError.isEmpty());
        QCOMPARE(w.links.message(), message);
        const bool changed = pageError.isEmpty();
        // On any page error the old password still works; on success it no longer does.
        QCOMPARE(w.passwordIs("secret1"), !changed);
        if (!changed)
            return;
        QVERIFY(w.passwordIs("brand-new"));
        // The reset ended this copy's session too, so it no longer holds the account.
        QTRY_VERIFY(!w.auth->currentUser());
        // Opening the same link after a completed reset reports kUsed and shows no page.
        w.links.clearMessage();
        w.links.open(link);
        QTRY_COMPARE(w.links.message(), MailLinks::kUsed);
        QVERIFY(!w.links.resetShown());
    }

    // Each row is rejected at once: malformedLinks compares the message right after open, with no
    // wait.
    void malformedLinks_data() {
        QTest::addColumn<QString>("link");
        QTest::newRow("empty") << "";
        QTest::newRow("other scheme")
            << "https://auth/action?mode=verifyEmail&oobCode=abcdefghijklmnopqrstuvwxyz";
        QTest::newRow("other path")
            << "lexaro://auth/other?mode=verifyEmail&oobCode=abcdefghijklmnopqrstuvwxyz";
        QTest::newRow("unknown mode")
            << "lexaro://auth/action?mode=deleteAccount&oobCode=abcdefghijklmnopqrstuvwxyz";
        QTest::newRow("no code") << "lexaro://auth/action?mode=verifyEmail";
        // A code holding percent-escaped characters counts as malformed too.
        QTest::newRow("code of other characters")
            << "lexaro://auth/action?mode=verifyEmail&oobCode=abc%2F..%2F..%2Fetc%2Fpasswd";
        QTest::newRow("not a link") << "verify my e-mail";
    }
    void malformedLinks() {
        QFETCH(QString, link);
        World w;
        w.links.open(link);
        QCOMPARE(w.links.message(), MailLinks::kMalformed);
        QVERIFY(!w.links.resetShown());
    }

    // A well-formed code that the store does not know is answered asynchronously with the same
    // kUsed message as a spent link, and shows no page.
    void unknownCodeSaysUsed() {
        World w;
        w.links.open("lexaro://auth/action?mode=resetPassword&oobCode=AAAAAAAAAAAAAAAAAAAAAAAA");
        QTRY_COMPARE(w.links.message(), MailLinks::kUsed);
        QVERIFY(!w.links.resetShown());
    }

    void socketNamesFollowTheDataDirectory() {
        // A trailing slash yields the same server name, while different directories yield
        // different names.
        QCOMPARE(platform::linkServerName("/home/a/lexaro"), platform::linkServerName("/home/a/lexaro/"));
        QVERIFY(platform::linkServerName("/home/a/lexaro") != platform::linkServerName("/home/b/lexaro"));
    }

    // The rows cover a listener given a link, no listener, and a listener reached with an empty
    // link, which brings it forward without delivering a link.
    void linkReachesTheRunningCopy_data() {
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("link");
        const QString link =
            QStringLiteral("lexaro://auth/action?mode=verifyEmail&oobCode=abcdefghijklmnopqrstuvwxyz");
        QTest::newRow("a copy runs") << true << link;
        QTest::newRow("no copy runs") << false << link;
        QTest::newRow("a copy runs, a start without a link") << true << QString();
    }
    void linkReachesTheRunningCopy() {
        QFETCH(bool, running);
        QFETCH(QString, link);
        QTemporaryDir dataDir;
        const QString name = platform::linkServerName(dataDir.path());
        platform::LinkReceiver receiver;
        QSignalSpy forward(&receiver, &platform::LinkReceiver::broughtForward);
        QSignalSpy received(&receiver, &platform::LinkReceiver::linkReceived);
        if (running)
            QVERIFY(receiver.listen(name));
        // The sender waits for the answer, which this thread's event loop gives.
        std::atomic<int> delivered{-1};
        // forwardLink blocks until answered, so it runs on its own thread. Meanwhile QTRY_VERIFY
        // below spins this thread's event loop, where the receiver serves the socket. A value of
        // -1 means forwardLink has not returned yet.
        std::thread sender([&] { delivered = platform::forwardLink(name, link) ? 1 : 0; });
        QTRY_VERIFY(delivered != -1);
        sender.join();
        // forwardLink reports success only when a receiver is listening.
        QCOMPARE(delivered == 1, running);
        QCOMPARE(forward.size(), running ? 1 : 0);
        // linkReceived fires only for a non-empty link, while broughtForward fires for each
        // connection that reaches a listener.
        QCOMPARE(received.size(), running && !link.isEmpty() ? 1 : 0);
        if (!received.isEmpty())
            QCOMPARE(received.first().first().toString(), link);
    }

    // What the desktop's scheme handler runs: the command hands the link over and ends.
    void openLinkCommandHandsTheLinkOver() {
        QTemporaryDir dataDir;
        // options.json points dataDir at a data subdirectory that is never created. The receiver
        // listens on the name derived from that same path, so the command reaches it only by
        // reading the options file.
        QFile options(dataDir.filePath("options.json"));
        QVERIFY(options.open(QIODevice::WriteOnly));
        options.write(QJsonDocument(QJsonObject{{"dataDir", dataDir.filePath("data")}}).toJson());
        options.close();
        platform::LinkReceiver receiver;
        QSignalSpy received(&receiver, &platform::LinkReceiver::linkReceived);
        QVERIFY(receiver.listen(platform::linkServerName(dataDir.filePath("data"))));
        const QString link =
            QStringLiteral("lexaro://auth/action?mode=resetPassword&oobCode=abcdefghijklmnopqrstuvwxyz");
        QProcess command;
        // LEXARO_BINARY comes from the build. The command gets the options file and the link to
        // hand over.
        command.start(QStringLiteral(LEXARO_BINARY), {"--options", options.fileName(), "--open-link", link});
        // Allows up to 20 s for the process to start, hand the link over and exit.
        QTRY_VERIFY_WITH_TIMEOUT(command.state() == QProcess::NotRunning, 20000);
        QCOMPARE(command.exitStatus(), QProcess::NormalExit);
        QCOMPARE(command.exitCode(), 0);
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().first().toString(), link);
        // The data directory still does not exist, so handing the link over created none.
        QVERIFY(!QDir(dataDir.filePath("data")).exists());
    }
};

LEXARO_TEST_MAIN(TestMailLinks)
#include "tst_maillinks.moc"
