/*
 * Exercises LocalAuthService over a real backend::Accounts: anonymous sign-in, linking an email,
 * signing in and out, error reports, restoring the session at relaunch, deletion, reload, mail to
 * the outbox, and the permissions of the stored session file. Reports turns every state-listener
 * call and completion into a text event, in arrival order, so tests can check both what was
 * reported and in which order. Before each test, init opens fresh accounts with one email-linked
 * "taken" account and registers the listener. Completions arrive later than the call that starts
 * them, so tests wait on done with QTRY_VERIFY.
 */
#include "backend/accounts/Accounts.h"
#include "platform/Preferences.h"
#include "platform/local/LocalAuthService.h"
#include "tests/support/TestMain.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

using platform::AuthError;
using platform::AuthUser;
using platform::LocalAuthService;

namespace {

// Scrypt cost passed to Accounts::open for all accounts in these tests.
constexpr backend::ScryptCost kCheap{1024, 8, 1};
const QString kTaken = QStringLiteral("taken@example.com");
const QString kPassword = QStringLiteral("secret-1");

// Everything a service reported, in the order it arrived.
struct Reports {
    QStringList events;
    std::optional<AuthUser> lastUser;
    std::optional<AuthError> lastError;
    bool done = false;

    // Records "state <uid>", or "state none" when no user is signed in.
    platform::AuthStateListener listener() {
        return [this](const std::optional<AuthUser>& u) {
            events.append("state " + (u ? u->uid : QString("none")));
        };
    }
    // Clears done first, so a wait cannot pass on an earlier call's flag. A success must carry a
    // user, because u is dereferenced when no error is given. The result is recorded as "done
    // <uid>" or "error <code>".
    platform::AuthCompletion completion() {
        done = false;
        return [this](const std::optional<AuthUser>& u, const std::optional<AuthError>& e) {
            events.append(e ? QStringLiteral("error %1").arg(e->code) : "done " + u->uid);
            lastUser = u;
            lastError = e;
            done = true;
        };
    }
    // The same as completion, for operations whose result is only success or an error; success is
    // recorded as a bare "done".
    platform::AuthDone doneCompletion() {
        done = false;
        return [this](const std::optional<AuthError>& e) {
            events.append(e ? QStringLiteral("error %1").arg(e->code) : QStringLiteral("done"));
            lastError = e;
            done = true;
        };
    }
};

} // namespace

class TestLocalAuthService : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> outbox;
    std::unique_ptr<backend::Accounts> accounts;
    std::unique_ptr<platform::Preferences> preferences;
    std::unique_ptr<LocalAuthService> auth;
    Reports reports;
    // Uid of the account linked to kTaken in init, used to disable that account in some rows.
    std::string takenUid;

    void signInAnonymously() {
        auth->signInAnonymously(reports.completion());
        QTRY_VERIFY(reports.done);
    }
    // An anonymous sign-in linked to the address, password "hunter22".
    void signUp(const QString& email) {
        signInAnonymously();
        auth->link(platform::AuthService::credential(email, "hunter22"), reports.completion());
        QTRY_VERIFY(reports.done);
        QVERIFY(!reports.lastError);
    }
    // Lists the outbox's .txt mails newest first by modification time, reads the newest one and
    // returns the first run of non-space characters after "oobCode=". It returns empty when there
    // is no mail or no match.
    QString latestMailToken() {
        QDir dir(outbox->path());
        const auto files = dir.entryInfoList({"*.txt"}, QDir::Files, QDir::Time);
        if (files.isEmpty())
            return {};
        QFile f(files.first().absoluteFilePath());
        f.open(QIODevice::ReadOnly);
        return QRegularExpression("oobCode=(\\S+)").match(QString::fromUtf8(f.readAll())).captured(1);
    }

private slots:
    // Each test gets a new outbox directory and new accounts, so mails and accounts never carry
    // over. Reports is reset before the listener is added, because the listener captures the
    // reports member and the old events must not remain.
    void init() {
        outbox = std::make_unique<QTemporaryDir>();
        std::string error;
        accounts = backend::Accounts::open("", kCheap, &error);
        QVERIFY2(accounts, error.c_str());
        accounts->setOutboxDirectory(outbox->path().toStdString());
        auto taken = accounts->createAnonymous();
        takenUid = taken.account->uid;
        QVERIFY(accounts->linkEmail(takenUid, kTaken.toStdString(), kPassword.toStdString()).ok());
        preferences = std::make_unique<platform::Preferences>(true);
        auth = std::make_unique<LocalAuthService>(*accounts, *preferences);
        reports = Reports{};
        auth->addStateDidChangeListener(reports.listener());
    }
    // The service is destroyed before the accounts it was built from, in reverse order of
    // construction.
    void cleanup() {
        auth.reset();
        accounts.reset();
    }

    void anonymousSignInReportsStateThenCompletion() {
        // Adding the listener does not report at once.
        QVERIFY(reports.events.isEmpty()); // the first report comes later
        auth->signInAnonymously(reports.completion());
        // The sign-in does not report inside the call either. The listener's first "state none"
        // arrives later, followed by the new user's state and then the completion.
        QVERIFY(reports.events.isEmpty());
        QTRY_VERIFY(reports.done);
        const AuthUser user = *auth->currentUser();
        QVERIFY(user.isAnonymous);
        QVERIFY(!user.uid.isEmpty());
        QCOMPARE(reports.events, QStringList({"state none", "state " + user.uid, "done " + user.uid}));
        // A successful sign-in stores a session token in the preferences, which relaunch restores
        // from.
        QVERIFY(!preferences->value(LocalAuthService::kSessionTokenKey).toString().isEmpty());

        // Already anonymous: the same user, no new account.
        auth->signInAnonymously(reports.completion());
        QTRY_VERIFY(reports.done);
        QCOMPARE(reports.lastUser->uid, user.uid);
    }

    void linkKeepsTheUidAndEmailSignInFindsIt() {
        signInAnonymously();
        const QString uid = auth->currentUser()->uid;
        auth->link(platform::AuthService::credential("ann@example.com", "hunter22"), reports.completion());
        QTRY_VERIFY(reports.done);
        QVERIFY(!reports.lastError);
        // The linked user keeps its uid, and its anonymous and verified flags are both false.
        QCOMPARE(*auth->currentUser(), (AuthUser{uid, "ann@example.com", false, false}));
        QCOMPARE(reports.events.filter("state").last(), "state " + uid); // the listener sees the linked user

        // signOut returns nothing on success. The user and the stored token are gone at once, but
        // the listener hears of it only later.
        QVERIFY(!auth->signOut());
        QVERIFY(!auth->currentUser());
        QVERIFY(preferences->value(LocalAuthService::kSessionTokenKey).isNull());
        QTRY_COMPARE(reports.events.last(), QString("state none"));

        auth->signIn("ann@example.com", "hunter22", reports.completion());
        QTRY_VERIFY(reports.done);
        QVERIFY(!reports.lastError);
        QCOMPARE(auth->currentUser()->uid, uid);
        QVERIFY(!auth->currentUser()->isAnonymous);
    }

    // The operation may carry a suffix: "disabled" disables the taken account first, and
    // "signedOut" skips the anonymous sign-in. Each code is checked against the case its row
    // names.
    void errorsKeepTheUser_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("code");
        QTest::newRow("sign in, wrong password") << "signIn" << kTaken << "wrong-pass" << 17009;
        QTest::newRow("sign in, unknown address") << "signIn"
                                                  << "nobody@example.com" << kPassword << 17011;
        QTest::newRow("sign in, not an address") << "signIn"
                                                 << "not-an-address" << kPassword << 17011;
        QTest::newRow("sign in, disabled account") << "signIn disabled" << kTaken << kPassword << 17005;
        QTest::newRow("link, weak password") << "link"
                                             << "new@example.com"
                                             << "123" << 17026;
        QTest::newRow("link, address in use") << "link" << kTaken << kPassword << 17007;
        QTest::newRow("link, malformed address") << "link"
                                                 << "a@" << kPassword << 17008;
        QTest::newRow("link, nobody signed in") << "link signedOut"
                                                << "new@example.com" << kPassword << 17011;
        QTest::newRow("password reset, unknown address") << "reset"
                                                         << "nobody@example.com"
                                                         << "" << 17011;
        QTest::newRow("verification mail, anonymous") << "verify"
                                                      << ""
                                                      << "" << 17006;
    }
    void errorsKeepTheUser() {
        QFETCH(QString, operation);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(int, code);
        if (operation.endsWith("disabled"))
            QVERIFY(accounts->setDisabled(takenUid, true).ok());
        if (!operation.endsWith("signedOut"))
            signInAnonymously();
        // Captured so the test can show that a failed operation leaves both the user and the
        // stored token unchanged.
        const auto before = auth->currentUser();
        const auto token = preferences->value(LocalAuthService::kSessionTokenKey);
        if (operation.startsWith("signIn"))
            auth->signIn(email, password, reports.completion());
        else if (operation.startsWith("link"))
            auth->link(platform::AuthService::credential(email, password), reports.completion());
        else if (operation == "reset")
            auth->sendPasswordReset(email, reports.doneCompletion());
        else
            auth->sendEmailVerification(reports.doneCompletion());
        QTRY_VERIFY(reports.done);
        QVERIFY(reports.lastError);
        QCOMPARE(reports.lastError->code, code);
        QVERIFY(!reports.lastError->message.isEmpty());
        QCOMPARE(auth->currentUser(), before);
        QCOMPARE(preferences->value(LocalAuthService::kSessionTokenKey), token);
    }

    void sessionRestoredAtNextLaunch_data() {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("restored");
        QTest::newRow("still signed in") << "none" << true;
        QTest::newRow("signed out") << "signOut" << false;
        QTest::newRow("account deleted") << "delete" << false;
        QTest::newRow("account disabled") << "disable" << false;
        QTest::newRow("unknown token kept") << "garbage" << false;
    }
    // Each row ends the first session in some way, or stores a token that matches no session, and
    // then builds a new service over the same accounts and preferences.
    void sessionRestoredAtNextLaunch() {
        QFETCH(QString, ending);
        QFETCH(bool, restored);
        signInAnonymously();
        const AuthUser user = *auth->currentUser();
        if (ending == "signOut") {
            QVERIFY(!auth->signOut());
        } else if (ending == "delete") {
            auth->deleteUser(reports.doneCompletion());
            QTRY_VERIFY(reports.done);
            QVERIFY(!reports.lastError);
            QVERIFY(!auth->currentUser());
        } else if (ending == "disable") {
            QVERIFY(accounts->setDisabled(user.uid.toStdString(), true).ok());
        } else if (ending == "garbage") {
            preferences->setValue(LocalAuthService::kSessionTokenKey, "not-a-token");
        }
        // The new service reads the stored token when it is built. Only the untouched session
        // comes back. In every other row the token is removed from the preferences.
        auth.reset(); // the app quits

        LocalAuthService relaunched(*accounts, *preferences);
        QCOMPARE(relaunched.currentUser().has_value(), restored);
        if (restored)
            QCOMPARE(*relaunched.currentUser(), user);
        else
            QVERIFY(preferences->value(LocalAuthService::kSessionTokenKey).isNull());
    }

    void deletedAccountCannotSignInAgain() {
        signUp("gone@example.com");
        auth->deleteUser(reports.doneCompletion());
        QTRY_VERIFY(reports.done);
        QVERIFY(!reports.lastError);
        QVERIFY(!auth->currentUser());
        // Deleting signs the user out, and the listener's "state none" comes before the
        // completion.
        QCOMPARE(reports.events.mid(reports.events.size() - 2), QStringList({"state none", "done"}));
        auth->signIn("gone@example.com", "hunter22", reports.completion());
        QTRY_VERIFY(reports.done);
        // The deleted address is reported as unknown.
        QCOMPARE(reports.lastError->code, 17011);
    }

    void reloadFollowsTheAccount() {
        signUp("ver@example.com");
        auth->sendEmailVerification(reports.doneCompletion());
        QTRY_VERIFY(reports.done);
        QVERIFY(!reports.lastError);
        const QString token = latestMailToken();
        QVERIFY(!token.isEmpty());
        QVERIFY(accounts->applyVerificationToken(token.toStdString()).ok());
        QVERIFY(!auth->currentUser()->isEmailVerified); // seen only after a reload

        // The reload picks up the verification applied directly to the accounts.
        auth->reload(reports.doneCompletion());
        QTRY_VERIFY(reports.done);
        QVERIFY(!reports.lastError);
        QVERIFY(auth->currentUser()->isEmailVerified);

        // A disabled account's session ends at the next reload.
        QVERIFY(accounts->setDisabled(auth->currentUser()->uid.toStdString(), true).ok());
        auth->reload(reports.doneCompletion());
        QTRY_VERIFY(reports.done);
        // The reload fails with the disabled code and also signs the user out: "state none" is
        // reported before the error completion.
        QCOMPARE(reports.lastError->code, 17005);
        QVERIFY(!auth->currentUser());
        QCOMPARE(reports.events.mid(reports.events.size() - 2), QStringList({"state none", "error 17005"}));
    }

    void passwordResetMailGoesToTheOutbox() {
        auth->sendPasswordReset(kTaken, reports.doneCompletion());
        QTRY_VERIFY(reports.done);
        QVERIFY(!reports.lastError);
        // A successful reset leaves a mail holding a token in the outbox.
        QVERIFY(!latestMailToken().isEmpty());
    }

    // Works against the on-disk preferences, so a leftover token is removed both before and after
    // the test.
    void sessionFileIsReadableByItsOwnerOnly() {
        platform::Preferences disk; // QSettings, in the test-mode location
        disk.remove(LocalAuthService::kSessionTokenKey);
        {
            // The service lives in its own scope, so it is gone before the settings file is read.
            // An empty completion is enough because the test waits on currentUser instead.
            LocalAuthService onDisk(*accounts, disk);
            onDisk.signInAnonymously({});
            QTRY_VERIFY(onDisk.currentUser());
        }
        QSettings settings;
        // sync rereads the file, so the token written through disk is seen.
        settings.sync();
        QVERIFY(!settings.value(LocalAuthService::kSessionTokenKey).toString().isEmpty());
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                            QFileDevice::WriteOther;
        // Neither the group nor others may have any read or write bit on the settings file.
        QVERIFY(!(QFile::permissions(settings.fileName()) & others));
        disk.remove(LocalAuthService::kSessionTokenKey);
    }
};

LEXARO_TEST_MAIN(TestLocalAuthService)
#include "tst_localauthservice.moc"
