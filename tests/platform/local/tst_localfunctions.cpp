/*
 * Checks that LocalFunctions hands registered handlers to another thread and brings each answer
 * back later on the main thread. initTestCase registers three handlers once on a shared registry:
 * record logs the caller uid and payload under a mutex and answers with a running count, refuse
 * fails with a code, message and details, and throw raises. init builds a fresh fake auth service
 * and a LocalFunctions over that registry before each test or data row and clears the logs, and
 * cleanup destroys the client before the auth it was built on. The call helper funnels every
 * completion into answers and notes whether it ran on the main thread.
 */
#include "backend/functions/Functions.h"
#include "platform/local/LocalFunctions.h"
#include "tests/support/FakeAuthService.h"
#include "tests/support/TestMain.h"

#include <QThread>
#include <atomic>
#include <mutex>

using platform::CallableError;

namespace {

// One completion as the test saw it: the returned value, the error if there was one, and whether
// the completion ran on the application's main thread.
struct Answer {
    docs::Value data;
    std::optional<CallableError> error;
    bool onMainThread = false;
};

} // namespace

class TestLocalFunctions : public QObject {
    Q_OBJECT

    backend::FunctionRegistry registry;
    // Guards seenUids and seenData, which the record handler appends to from whatever thread
    // LocalFunctions runs it on.
    std::mutex seenMutex;
    std::vector<std::string> seenUids;
    // The payload each record call received, or nullopt when the call sent none; it grows in step
    // with seenUids.
    std::vector<std::optional<docs::Value>> seenData;
    // Turns true once any record handler runs on the main thread and then stays true, because the
    // handler ORs its new result into the old value. It is atomic because handlers write it off
    // the main thread while the test reads it.
    std::atomic<bool> handlerOnMainThread{false};
    std::unique_ptr<lexaro::test::FakeAuthService> auth;
    // Built with a reference to *auth, so it must not outlive auth; cleanup resets it first.
    std::unique_ptr<platform::LocalFunctions> functions;
    // Only completions append here. The tests read it after QTRY waits, which spin the event loop
    // so that posted completions can run.
    std::vector<Answer> answers;

    // Picks the overload without data when data is nullopt, so the "no data" case reaches
    // LocalFunctions as no payload at all rather than as a null value.
    void call(const QString& name, const std::optional<docs::Value>& data) {
        auto completion = [this](const docs::Value& d, const std::optional<CallableError>& e) {
            answers.push_back({d, e, QThread::currentThread() == qApp->thread()});
        };
        if (data)
            functions->callable(name).call(*data, completion);
        else
            functions->callable(name).call(completion);
    }

private slots:
    void initTestCase() {
        // Counts under the lock, so the reply n is the number of record calls seen so far; the
        // third call answers n = 3, and the ordering test relies on that.
        registry.add("record", [this](const backend::CallContext& c, const std::optional<docs::Value>& data) {
            handlerOnMainThread = handlerOnMainThread || QThread::currentThread() == qApp->thread();
            std::lock_guard lock(seenMutex);
            seenUids.push_back(c.uid);
            seenData.push_back(data);
            return backend::CallResult::ok(docs::Map{{"n", int64_t(seenUids.size())}});
        });
        registry.add("refuse", [](const backend::CallContext&, const std::optional<docs::Value>&) {
            return backend::CallResult::fail(backend::Code::FailedPrecondition, "Not now",
                                             docs::Map{{"reason", "closed"}});
        });
        // The return type is spelled out because the body only throws and leaves the lambda
        // nothing to deduce it from.
        registry.add(
            "throw",
            [](const backend::CallContext&, const std::optional<docs::Value>&) -> backend::CallResult {
                throw std::runtime_error("boom");
            });
    }
    // Runs before each test function and each data row, so no signed-in user or held answer
    // carries over from one to the next; only the registry is shared.
    void init() {
        auth = std::make_unique<lexaro::test::FakeAuthService>();
        functions = std::make_unique<platform::LocalFunctions>(registry, *auth);
        seenUids.clear();
        seenData.clear();
        answers.clear();
    }
    void cleanup() {
        functions.reset();
        auth.reset();
    }

    void callerIsTheSignedInUserNeverThePayload_data() {
        QTest::addColumn<QString>("signedIn");
        QTest::newRow("signed in") << "u1";
        QTest::newRow("signed out") << "";
    }
    // The payload carries uid-like fields, yet the handler must see the signed-in uid, or an empty
    // uid when nobody is signed in.
    void callerIsTheSignedInUserNeverThePayload() {
        QFETCH(QString, signedIn);
        if (!signedIn.isEmpty())
            auth->setCurrentUser(platform::AuthUser{signedIn, {}, true, false});
        call("record", docs::Map{{"uid", "mallory"}, {"userUid", "mallory"}});
        // The identity is taken when the call is made: a sign-out right after changes nothing.
        auth->setCurrentUser(std::nullopt);
        QTRY_COMPARE(answers.size(), size_t(1));
        QCOMPARE(QString::fromStdString(seenUids.at(0)), signedIn);
    }

    // Rows: refuse must keep its FailedPrecondition code (9), message and details; an unknown name
    // and a throwing handler must still produce errors, with codes 5 and 13. An empty message
    // column only asks that some message exists.
    void errorsCarryDomainCodeMessageAndDetails_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("hasDetails");
        QTest::newRow("handler refuses") << "refuse" << 9 << "Not now" << true;
        QTest::newRow("unknown function") << "nosuchfunction" << 5 << "" << false;
        QTest::newRow("handler throws") << "throw" << 13 << "INTERNAL" << false;
    }
    void errorsCarryDomainCodeMessageAndDetails() {
        QFETCH(QString, name);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(bool, hasDetails);
        call(name, docs::Map{});
        QTRY_COMPARE(answers.size(), size_t(1));
        const auto& error = answers[0].error;
        QVERIFY(error);
        QCOMPARE(error->domain, platform::kFunctionsErrorDomain);
        QCOMPARE(error->code, code);
        // The exact message is checked only where the row gives one, but every error must carry a
        // non-empty message.
        if (!message.isEmpty())
            QCOMPARE(error->message, message);
        QVERIFY(!error->message.isEmpty());
        // details is null exactly when the row says there are none.
        QCOMPARE(error->details.isNull(), !hasDetails);
        if (hasDetails)
            QCOMPARE(error->details, docs::Value(docs::Map{{"reason", "closed"}}));
        // A failed call delivers a null value alongside its error.
        QVERIFY(answers[0].data.isNull());
    }

    void payloadKinds_data() {
        QTest::addColumn<int>("kind"); // 0 map, 1 empty list, 2 no data, 3 text, 4 integer
        QTest::addColumn<bool>("sent");
        QTest::newRow("map") << 0 << true;
        QTest::newRow("empty list") << 1 << true;
        QTest::newRow("no data") << 2 << true;
        // Only maps, lists and no payload reach the handler. Text and integer payloads must be
        // refused with InvalidArgument before record runs, so seenData stays empty.
        QTest::newRow("text cannot be sent") << 3 << false;
        QTest::newRow("integer cannot be sent") << 4 << false;
    }
    void payloadKinds() {
        QFETCH(int, kind);
        QFETCH(bool, sent);
        const std::vector<std::optional<docs::Value>> payloads = {
            docs::Value(docs::Map{{"word", "cat"}}), docs::Value(docs::List{}), std::nullopt,
            docs::Value("cat"), docs::Value(int64_t(3))};
        call("record", payloads[size_t(kind)]);
        QTRY_COMPARE(answers.size(), size_t(1));
        QCOMPARE(answers[0].error.has_value(), !sent);
        QCOMPARE(seenData.size(), size_t(sent ? 1 : 0));
        if (sent)
            QVERIFY(seenData[0] == payloads[size_t(kind)]);
        else
            QCOMPARE(answers[0].error->code, int(backend::Code::InvalidArgument));
    }

    // Twenty calls are queued back to back, and all must complete later on the main thread with n
    // rising from 1 to 20 along the answer list, so answers arrive in the order the handler ran.
    void answersArriveLaterOnTheMainThreadInCallOrder() {
        for (int i = 0; i < 20; ++i)
            call("record", std::nullopt);
        QCOMPARE(answers.size(), size_t(0)); // never inside the call
        QTRY_COMPARE(answers.size(), size_t(20));
        for (size_t i = 0; i < answers.size(); ++i) {
            QVERIFY(answers[i].onMainThread);
            QCOMPARE(docs::integerOr(*answers[i].data.map(), "n"), int64_t(i + 1));
        }
        // No record handler ran on the main thread.
        QVERIFY(!handlerOnMainThread);
    }

    // Resetting the client before the event loop runs must drop the five queued completions. A few
    // processEvents rounds give any completion that was already posted a chance to arrive and fail
    // the count.
    void destroyingTheClientDropsPendingAnswers() {
        for (int i = 0; i < 5; ++i)
            call("record", std::nullopt);
        functions.reset();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(answers.size(), size_t(0));
    }
};

LEXARO_TEST_MAIN(TestLocalFunctions)
#include "tst_localfunctions.moc"
