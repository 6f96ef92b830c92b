/*
 * Pins down the test doubles that other tests depend on. functionsAnswerAsScripted gives
 * FakeFunctions one scripted answer and one scripted failure and leaves submitWordThree
 * unscripted, so those calls stay held; it then settles the held calls by hand and checks the
 * recorded call log. authReportsStateBeforeCompletion follows FakeAuthService through anonymous
 * sign-in, a scripted link failure, a successful link and a deletion, expecting state listeners to
 * hear each change before the operation's own completion. testServicesInstallAndRestore checks
 * that TestServices installs its members and a log sink into platform::services() for its lifetime
 * and clears them when it goes away.
 */
#include "tests/support/FakeAuthService.h"
#include "tests/support/FakeFunctions.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestServices.h"

#include "platform/Log.h"

using lexaro::test::FakeAuthService;
using lexaro::test::FakeFunctions;
using platform::AuthError;
using platform::AuthUser;

// The fakes other tests lean on: answers arrive later, in order, and as scripted.
class TestFakes : public QObject {
    Q_OBJECT

private slots:
    void functionsAnswerAsScripted() {
        FakeFunctions fn;
        QStringList got;
        // record(tag) builds a completion that appends one line per answer: the tag and n for a
        // map, the tag and -1 for anything else, or the tag, code and domain for an error.
        auto record = [&](const QString& tag) {
            return [&got, tag](const docs::Value& data, const std::optional<platform::CallableError>& e) {
                got.append(e ? QStringLiteral("%1 error %2 %3").arg(tag).arg(e->code).arg(e->domain)
                             : QStringLiteral("%1 %2").arg(tag).arg(
                                   data.map() ? docs::integerOr(*data.map(), "n") : -1));
            };
        };
        fn.answer("getTime", docs::Map{{"n", 1}});
        // An error with its own domain, which must reach the completion as given.
        fn.fail("updateCountry", FakeFunctions::error(13, "INTERNAL", {}, "OtherDomain"));
        // submitWordThree has no script, so both of its calls are held until completePending or
        // failPending settles them.
        fn.callable("submitWordThree").call(docs::Map{{"word", "cat"}}, record("held1"));
        fn.callable("submitWordThree").call(docs::Map{{"word", "dog"}}, record("held2"));
        fn.callable("getTime").call(docs::Map{{"text", "hi"}}, record("time"));
        fn.callable("updateCountry").call(record("country"));
        QVERIFY(got.isEmpty());
        // Only the scripted calls answer, in call order; the held calls add nothing yet.
        QTRY_COMPARE(got, QStringList({"time 1", "country error 13 OtherDomain"}));

        QCOMPARE(fn.callNames(),
                 QStringList({"submitWordThree", "submitWordThree", "getTime", "updateCountry"}));
        // updateCountry was called through the overload without data, so its recorded data is
        // empty.
        QVERIFY(!fn.calls()[3].data);
        QCOMPARE(fn.pendingCount("submitWordThree"), 2);
        // Held calls are settled oldest first: held1 gets n 7 and held2 gets the error. Once none
        // are left, completePending returns false.
        QVERIFY(fn.completePending("submitWordThree", docs::Map{{"n", 7}}));
        QVERIFY(fn.failPending("submitWordThree", FakeFunctions::error(9, "closed")));
        QVERIFY(!fn.completePending("submitWordThree", {}));
        QTRY_COMPARE(got.size(), 4);
        // An error built without a domain arrives in the functions domain.
        QCOMPARE(got.mid(2), QStringList({"held1 7", "held2 error 9 " + platform::kFunctionsErrorDomain}));
        QCOMPARE(*fn.callsTo("submitWordThree")[1].data, docs::Value(docs::Map{{"word", "dog"}}));
    }

    void authReportsStateBeforeCompletion() {
        FakeAuthService auth;
        QStringList got;
        auth.addStateDidChangeListener(
            [&](const std::optional<AuthUser>& u) { got.append("state " + (u ? u->uid : "none")); });
        auth.signInAnonymously(
            [&](const auto& u, const auto& e) { got.append(e ? "error" : "done " + u->uid); });
        QVERIFY(got.isEmpty());
        // The listener first hears the state at registration ("none"); sign-in then reports the
        // new user before its own completion.
        QTRY_COMPARE(got, QStringList({"state none", "state anon-1", "done anon-1"}));

        // The next link fails with the scripted code and leaves the anonymous user unchanged.
        auth.failWith(FakeAuthService::Op::Link, 17007);
        auth.link(platform::AuthService::credential("a@b.c", "pw"),
                  [&](const auto&, const std::optional<AuthError>& e) {
                      got.append(QStringLiteral("link %1").arg(e ? e->code : 0));
                  });
        QTRY_COMPARE(got.last(), QString("link 17007"));
        QCOMPARE(auth.currentUser()->uid, QString("anon-1"));
        QVERIFY(auth.currentUser()->isAnonymous);

        // With the script cleared, link succeeds and the user stops being anonymous and takes the
        // credential's email.
        auth.clearScript(FakeAuthService::Op::Link);
        auth.link(platform::AuthService::credential("a@b.c", "pw"),
                  [&](const auto& u, const auto&) { got.append("linked " + u->email); });
        QTRY_COMPARE(got.last(), QString("linked a@b.c"));
        QCOMPARE(*auth.currentUser(), (AuthUser{"anon-1", "a@b.c", false, false}));

        auth.deleteUser([&](const auto& e) { got.append(e ? "error" : "deleted"); });
        // Deleting the user reports the signed-out state before the deletion's own completion.
        QTRY_COMPARE(got.mid(got.size() - 2), QStringList({"state none", "deleted"}));
        // Failed calls are recorded too, so link appears twice; calls() also keeps the
        // credential's password.
        QCOMPARE(auth.operations(), QStringList({"signInAnonymously", "link", "link", "deleteUser"}));
        QCOMPARE(auth.calls()[1].password, QString("pw"));
    }

    void testServicesInstallAndRestore() {
        // Starts from empty services, so the pointers checked after the scope show what
        // TestServices left behind and nothing earlier.
        platform::services() = platform::Services{};
        {
            lexaro::test::TestServices env;
            const platform::Services& s = platform::services();
            QCOMPARE(s.store, &env.store);
            QCOMPARE(s.functions, &env.functions);
            QCOMPARE(s.auth, &env.auth);
            QCOMPARE(s.scheduler, &env.scheduler);
            QCOMPARE(s.preferences, &env.preferences);
            QVERIFY(s.geoIp && s.shareSheet && s.constants);
            // While env is installed, debugLog goes to env.log.
            platform::debugLog("Document data was empty.");
            QCOMPARE(env.log, QStringList{"Document data was empty."});
        }
        QVERIFY(!platform::services().store && !platform::services().auth && !platform::services().scheduler);
        platform::debugLog("after"); // no sink left behind
    }
};

LEXARO_TEST_MAIN(TestFakes)
#include "tst_fakes.moc"
