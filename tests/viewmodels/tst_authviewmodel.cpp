/*
 * Qt Test suite that runs AuthViewModel against the fakes in TestServices. It checks the status
 * string each operation hands to its callback, the auth operations and cloud function calls it
 * triggers, and the exact log lines it writes. Each test builds its own TestServices before the
 * view model it observes, then waits for asynchronous results with QTRY_ macros, which spin the
 * event loop until the condition holds. Data-driven cases pair a _data method that defines rows
 * with a test that reads them through QFETCH.
 */
#include "app/AuthViewModel.h"
#include "postgame/PastGamesVM.h"
#include "tests/support/TestServices.h"

#include <QSignalSpy>
#include <QTest>

// Registers docs::Value with Qt's meta-type system so it can serve as a QTest data column, as the
// checkUsername and randomUsername rows need.
Q_DECLARE_METATYPE(docs::Value)

using lexaro::test::FakeAuthService;
using lexaro::test::FakeFunctions;
using lexaro::test::TestServices;
using platform::AuthUser;

namespace {
// Collects the statuses one operation reports.
struct Statuses {
    // Statuses in arrival order; tests compare the whole list, so a second, unexpected status
    // would also fail the check.
    QStringList seen;
    // The lambda captures this, so the Statuses object must outlive any pending callback; every
    // test keeps it alive until its QTRY checks are done.
    AuthViewModel::StatusCallback callback() {
        return [this](const QString& s) { seen.append(s); };
    }
};
// Anonymous user "u1" with no e-mail and an unverified address, going by the order of fields the
// other tests rely on (uid, email, isAnonymous, emailVerified).
const AuthUser anon{QStringLiteral("u1"), {}, true, false};
} // namespace

class TestAuthViewModel : public QObject {
    Q_OBJECT
private slots:
    void authErrorsMapToStatuses_data();
    void authErrorsMapToStatuses();
    void signUpLinksThenCallsSignUp();
    void signUpRetryAfterFailedCallSkipsTheLink();
    void checkUsername_data();
    void checkUsername();
    void randomUsername_data();
    void randomUsername();
    void anonymousSignInOnlyWithoutCurrentUser();
    void deletionFlags_data();
    void deletionFlags();
    void emailVerifiedReadAfterReload();
    void listenerTracksUser();
    void signInRestartsRecentGames();
};

// Each row maps an auth error code to the status the callback must report. The rows named
// disabled, invalid e-mail and wrong password get their own statuses, and every other code listed
// here falls back to "bad". A non-empty logLine must appear as an exact entry in the log. An empty
// one only asserts that no empty entry was logged.
void TestAuthViewModel::authErrorsMapToStatuses_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("disabled") << 17005 << "disabled"
                              << "";
    QTest::newRow("not allowed") << 17006 << "bad"
                                 << "ih==hi";
    QTest::newRow("in use") << 17007 << "bad"
                            << "Error: taken";
    QTest::newRow("invalid e-mail") << 17008 << "email"
                                    << "";
    QTest::newRow("wrong password") << 17009 << "password"
                                    << "";
    QTest::newRow("too many requests") << 17010 << "bad"
                                       << "Error: taken";
}

void TestAuthViewModel::authErrorsMapToStatuses() {
    QFETCH(int, code);
    QFETCH(QString, status);
    QFETCH(QString, logLine);
    // The same table runs once for sign-in and once for sign-up, with the error injected on the
    // auth operation each path uses (Link for sign-up). A fresh TestServices and view model per
    // pass keep logs and call records from carrying over.
    for (auto op : {FakeAuthService::Op::SignIn, FakeAuthService::Op::Link}) {
        TestServices env;
        env.auth.setCurrentUser(anon);
        env.auth.failWith(op, code, QStringLiteral("taken"));
        AuthViewModel vm;
        Statuses s;
        if (op == FakeAuthService::Op::SignIn)
            vm.signInWithEmail("a@b.co", "secret1", nullptr, s.callback());
        else
            vm.signUpWithEmail("a@b.co", "secret1", "ann", 20, s.callback());
        // One callback invocation only; the operation must not report a second status after the
        // failure.
        QTRY_COMPARE(s.seen.size(), 1);
        QCOMPARE(s.seen.first(), status);
        QCOMPARE(env.log.contains(logLine), !logLine.isEmpty());
        // A failed auth step must stop before any cloud function is called, so sign-up never
        // reaches "signUp" when the link fails.
        QVERIFY(env.functions.calls().isEmpty());
    }
}

// Sign-up from an anonymous user links the account, which keeps uid "u1", and then calls "signUp"
// once with the username, e-mail and age passed in. An empty map answer is enough for "good".
void TestAuthViewModel::signUpLinksThenCallsSignUp() {
    TestServices env;
    env.auth.setCurrentUser(anon);
    env.functions.answer("signUp", docs::Map{});
    AuthViewModel vm;
    Statuses s;
    vm.signUpWithEmail("a@b.co", "secret1", "ann", 20, s.callback());
    QTRY_COMPARE(s.seen, QStringList{"good"});
    QCOMPARE(env.auth.currentUser()->uid, QString("u1"));
    const auto calls = env.functions.callsTo("signUp");
    QCOMPARE(calls.size(), 1);
    const docs::Map& data = *calls.first().data->map();
    QCOMPARE(docs::textOr(data, "username"), std::string("ann"));
    QCOMPARE(docs::textOr(data, "email"), std::string("a@b.co"));
    QCOMPARE(docs::integerOr(data, "age"), int64_t(20));
    QVERIFY(env.log.contains("User signs in successfully"));
    QVERIFY(env.log.contains("stats summary function ran"));
}

// On the first attempt the link succeeds, so the user is no longer anonymous, but the "signUp"
// call fails and the status is "bad". The retry skips the link because the user is already
// non-anonymous. That leaves one link operation in total but two "signUp" calls.
void TestAuthViewModel::signUpRetryAfterFailedCallSkipsTheLink() {
    TestServices env;
    env.auth.setCurrentUser(anon);
    env.functions.fail("signUp", FakeFunctions::error(14, "unavailable"));
    AuthViewModel vm;
    Statuses first;
    vm.signUpWithEmail("a@b.co", "secret1", "ann", 20, first.callback());
    QTRY_COMPARE(first.seen, QStringList{"bad"});
    QVERIFY(!env.auth.currentUser()->isAnonymous);

    env.functions.answer("signUp", docs::Map{});
    Statuses retry;
    // The retry passes the address with different letter case, and the link is still not repeated.
    vm.signUpWithEmail("A@b.co", "secret1", "ann", 20, retry.callback());
    QTRY_COMPARE(retry.seen, QStringList{"good"});
    QCOMPARE(env.auth.operations().count("link"), 1);
    QCOMPARE(env.functions.callsTo("signUp").size(), 2);
}

// trace is the complete log. Answered calls first log the "resp" value, or an empty string when it
// is absent, and then numbered markers. A non-map answer logs one marker only. A call error logs
// its message before its markers.
void TestAuthViewModel::checkUsername_data() {
    QTest::addColumn<bool>("fails");
    QTest::addColumn<docs::Value>("answer");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("trace");
    QTest::newRow("available") << false << docs::Value(docs::Map{{"resp", "available"}}) << "good"
                               << QStringList{"available", "1", "2"};
    QTest::newRow("taken") << false << docs::Value(docs::Map{{"resp", "taken"}}) << "bad"
                           << QStringList{"taken", "1", "3"};
    QTest::newRow("no resp") << false << docs::Value(docs::Map{}) << "bad" << QStringList{"", "1", "3"};
    // The answer is rejected because it is not a map, even though its text is "available".
    QTest::newRow("not a map") << false << docs::Value("available") << "bad" << QStringList{"4"};
    QTest::newRow("call error") << true << docs::Value() << "bad" << QStringList{"down", "5", "6"};
}

void TestAuthViewModel::checkUsername() {
    QFETCH(bool, fails);
    QFETCH(docs::Value, answer);
    QFETCH(QString, status);
    QFETCH(QStringList, trace);
    TestServices env;
    if (fails)
        env.functions.fail("checkUsernameApp", FakeFunctions::error(14, "down"));
    else
        env.functions.answer("checkUsernameApp", answer);
    AuthViewModel vm;
    Statuses s;
    vm.checkUsername("ann", s.callback());
    QTRY_COMPARE(s.seen.size(), 1);
    QCOMPARE(s.seen.first(), status);
    QCOMPARE(env.log, trace);
    // The request payload is a map holding only the username.
    QCOMPARE(*env.functions.calls().first().data, docs::Value(docs::Map{{"username", "ann"}}));
}

// name is the randomUsername property afterwards. A map answer sets it from "username", or empties
// it when that key is absent. A non-map answer or a call error leaves the seeded "before"
// untouched and reports "bad".
void TestAuthViewModel::randomUsername_data() {
    QTest::addColumn<bool>("fails");
    QTest::addColumn<docs::Value>("answer");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("name");
    QTest::newRow("proposal") << false << docs::Value(docs::Map{{"username", "QuietFox"}}) << "good"
                              << "QuietFox";
    QTest::newRow("map without name") << false << docs::Value(docs::Map{}) << "good"
                                      << "";
    QTest::newRow("not a map") << false << docs::Value(docs::List{}) << "bad"
                               << "before";
    QTest::newRow("call error") << true << docs::Value() << "bad"
                                << "before";
}

void TestAuthViewModel::randomUsername() {
    QFETCH(bool, fails);
    QFETCH(docs::Value, answer);
    QFETCH(QString, status);
    QFETCH(QString, name);
    TestServices env;
    if (fails)
        env.functions.fail("getRandomUsername", FakeFunctions::error(13, "internal"));
    else
        env.functions.answer("getRandomUsername", answer);
    AuthViewModel vm;
    vm.setRandomUsername("before");
    Statuses s;
    vm.getRandomUsername(s.callback());
    QTRY_COMPARE(s.seen.size(), 1);
    QCOMPARE(s.seen.first(), status);
    QCOMPARE(vm.randomUsername(), name);
    // getRandomUsername sends an empty list as its payload.
    QCOMPARE(*env.functions.calls().first().data, docs::Value(docs::List{}));
}

// The first call has no current user and performs the anonymous sign-in. The second call, once a
// user exists, performs no auth operation. The log line is still written twice, so logging is not
// tied to a sign-in actually happening.
void TestAuthViewModel::anonymousSignInOnlyWithoutCurrentUser() {
    TestServices env;
    AuthViewModel vm;
    vm.signInAnonymously();
    QTRY_VERIFY(env.auth.currentUser().has_value());
    vm.signInAnonymously();
    // Processes pending events so that a queued second sign-in would show up in the operations
    // list before it is checked.
    QTest::qWait(0);
    QCOMPARE(env.auth.operations(), QStringList{"signInAnonymously"});
    QCOMPARE(env.log.count("signing in anon!!!!"), 2);
}

void TestAuthViewModel::deletionFlags_data() {
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("succeeds") << true << false << true;
    QTest::newRow("fails") << true << true << false;
    QTest::newRow("no user") << false << false << false;
}

// With a user, deleteUser sets isDeleted and isDeleteProgress at once, before the auth call
// settles, and progress always clears afterwards. On failure isDeleted goes back to false and the
// user remains. With no user neither flag is ever set.
void TestAuthViewModel::deletionFlags() {
    QFETCH(bool, signedIn);
    QFETCH(bool, fails);
    QFETCH(bool, deleted);
    TestServices env;
    if (signedIn)
        env.auth.setCurrentUser(anon);
    if (fails)
        env.auth.failWith(FakeAuthService::Op::DeleteUser, 17014, "recent login needed");
    AuthViewModel vm;
    vm.deleteUser();
    if (signedIn) {
        QVERIFY(vm.isDeleted());
        QVERIFY(vm.isDeleteProgress());
    }
    QTRY_VERIFY(!vm.isDeleteProgress());
    QCOMPARE(vm.isDeleted(), deleted);
    QCOMPARE(env.auth.currentUser().has_value(), signedIn && fails);
}

// checkEmailVerified clears the flag synchronously, then sets it from the user returned by reload,
// which the fake reports as verified. With no current user the flag stays false even after pending
// events run.
void TestAuthViewModel::emailVerifiedReadAfterReload() {
    TestServices env;
    env.auth.setCurrentUser(AuthUser{"u1", "a@b.co", false, false});
    env.auth.succeedWith(FakeAuthService::Op::Reload, AuthUser{"u1", "a@b.co", false, true});
    AuthViewModel vm;
    vm.setEmailIsVerified(true);
    vm.checkEmailVerified();
    QVERIFY(!vm.emailIsVerified());
    QTRY_VERIFY(vm.emailIsVerified());

    env.auth.setCurrentUser(std::nullopt);
    vm.checkEmailVerified();
    QTest::qWait(0);
    QVERIFY(!vm.emailIsVerified());
}

// listenAuthState emits userChanged at least once at the start, while there is no user. Later
// changes to the fake's current user reach hasUser, userUid and userIsAnonymous, and signOut ends
// with no user.
void TestAuthViewModel::listenerTracksUser() {
    TestServices env;
    AuthViewModel vm;
    QSignalSpy changed(&vm, &AuthViewModel::userChanged);
    vm.listenAuthState();
    QTRY_VERIFY(changed.count() >= 1);
    QVERIFY(!vm.hasUser());
    env.auth.setCurrentUser(anon);
    QTRY_COMPARE(vm.userUid(), QString("u1"));
    QVERIFY(vm.userIsAnonymous());
    vm.signOut();
    QTRY_VERIFY(!vm.hasUser());
}

// Passing a PastGamesVM makes a successful e-mail sign-in restart its game listener. The test
// expects exactly one live listener on the games collection of the user the fake signs in for that
// address, followed by a reload operation.
void TestAuthViewModel::signInRestartsRecentGames() {
    TestServices env;
    env.auth.setCurrentUser(anon);
    PastGamesVM games;
    AuthViewModel vm;
    Statuses s;
    vm.signInWithEmail("a@b.co", "secret1", &games, s.callback());
    QTRY_COMPARE(s.seen, QStringList{"good"});
    QTRY_COMPARE(env.store.activeListenerCount("users/user-a@b.co/games"), 1);
    QVERIFY(env.log.contains("User signs in successfully"));
    QTRY_VERIFY(env.auth.operations().contains("reload"));
}

QTEST_MAIN(TestAuthViewModel)
#include "tst_authviewmodel.moc"
