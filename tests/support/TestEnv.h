#pragma once
// What Qt Quick tests reach of the app: the real view models over the fakes of tests/support, and
// hooks into those fakes. Every tst_*.qml run by lexaro_add_quick_test(<name> <dir>) gets it as the
// singleton `TestEnv` of the module "LexaroTest"; each test file starts with fresh services and view
// models, and TestEnv.reset() gives fresh ones again (call it in init() when cases must not share
// state; destroy what still shows the old view models first, as createTemporaryObject does).
//
//   import LexaroTest
//   HomeView { gameVM: TestEnv.gameVM; ... }                    // LexaroVM, LeaderboardVM, PastGamesVM,
//                                                               // StatsViewModel, ViewController2
//   TestEnv.setUser("u1", true)                                 // uid, anonymous[, e-mail, verified]
//   TestEnv.setNoUser()
//   TestEnv.failAuth("signIn", 17009)                           // or succeedAuth("signIn", {uid: "u2", ...})
//   TestEnv.authOperations()                                    // ["signInAnonymously", ...] since
//   markAuth() TestEnv.setDocument("users/u1", {username: "ann", rating: TestEnv.real(0.5), date: new
//   Date()}) TestEnv.answer("getTime", {time3: "..."}); TestEnv.hold("submitWordThree")
//   TestEnv.completePending("submitWordThree", {...}); TestEnv.calls()  // [{name, data, hasData}]
//   TestEnv.advance(1000); TestEnv.now()                        // the manual clock
//   TestEnv.setModel({gameLoading: false, user: {uid: "u7"}})   // writes LexaroVM's model fields
//   TestEnv.log(); TestEnv.logCount("line")                     // the app's debug lines
//
// Numbers from JavaScript: a whole number is stored as an integer and any other as a real; wrap a
// whole real in TestEnv.real(x). A Date is stored as a timestamp. The AuthViewModel singleton lives
// as long as the test file; reset() points it at the new auth service.

#include "app/ViewController2.h"
#include "live/LexaroVM.h"
#include "postgame/PastGamesVM.h"
#include "stats/leaderboardVM.h"
#include "stats/statsViewModel.h"
#include "tests/support/TestServices.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

class AuthViewModel;
class QQmlEngine;

namespace platform {
class LocalAdService;
}

namespace lexaro::test {

class TestEnv : public QObject {
    Q_OBJECT
    Q_PROPERTY(LexaroVM* gameVM READ gameVM NOTIFY viewModelsChanged)
    Q_PROPERTY(leaderboardVM* leaderboardVM READ leaderboard NOTIFY viewModelsChanged)
    Q_PROPERTY(PastGamesVM* gamesVM READ gamesVM NOTIFY viewModelsChanged)
    Q_PROPERTY(statsViewModel* statsVM READ statsVM NOTIFY viewModelsChanged)
    Q_PROPERTY(ViewController2* ads READ ads NOTIFY viewModelsChanged)

public:
    TestEnv();
    ~TestEnv() override;

    // Registers the singleton for QML; call once, before the first engine.
    static void registerForQml(TestEnv* env);
    // Fresh services, view models and AuthViewModel for a new test file's engine.
    void startFile(QQmlEngine* engine);
    // Drops the view models and services; the end of the run.
    void shutDown();

    [[nodiscard]] LexaroVM* gameVM() const { return gameVM_.get(); }
    [[nodiscard]] leaderboardVM* leaderboard() const { return leaderboardVM_.get(); }
    [[nodiscard]] PastGamesVM* gamesVM() const { return gamesVM_.get(); }
    [[nodiscard]] statsViewModel* statsVM() const { return statsVM_.get(); }
    [[nodiscard]] ViewController2* ads() const { return ads_.get(); }
    [[nodiscard]] TestServices& services() { return *services_; }

    // Fresh services and view models; the AuthViewModel stays and listens to the new auth service.
    Q_INVOKABLE void reset();

    // Auth. Operation names: signInAnonymously, signIn, link, reload, signOut, deleteUser,
    // sendPasswordReset, sendEmailVerification.
    Q_INVOKABLE void setUser(const QString& uid, bool anonymous = true, const QString& email = {},
                             bool verified = false);
    Q_INVOKABLE void setNoUser();
    // What the screens are told about a network host; reset() goes back to the embedded host's.
    Q_INVOKABLE void setHostStatus(const QString& host, bool connected, const QString& signInProblem);
    Q_INVOKABLE void failAuth(const QString& operation, int code, const QString& message = {});
    // `user`: {uid, email, anonymous, verified}.
    Q_INVOKABLE void succeedAuth(const QString& operation, const QVariantMap& user);
    Q_INVOKABLE void clearAuth(const QString& operation);
    // The operations asked for since the last markAuth(), and the same with {operation, email, password}.
    Q_INVOKABLE QStringList authOperations() const;
    Q_INVOKABLE QVariantList authCalls() const;
    Q_INVOKABLE void markAuth();

    // Store.
    Q_INVOKABLE QVariantMap real(double value) const;
    Q_INVOKABLE bool setDocument(const QString& path, const QVariantMap& data);
    Q_INVOKABLE bool mergeDocument(const QString& path, const QVariantMap& fields);
    Q_INVOKABLE bool removeDocument(const QString& path);
    Q_INVOKABLE int listenerCount(const QString& pathOrCollection = {}) const;
    Q_INVOKABLE QStringList readLog() const;
    // Makes games2/g1 the newest game, started `secondsIn` seconds ago on `letters`, and lets
    // "getTime" answer with the manual clock.
    Q_INVOKABLE void startGame(int secondsIn, const QVariantMap& letters);

    // Callable functions. An answer or failure holds for every later call of `name` until changed.
    Q_INVOKABLE void answer(const QString& name, const QVariant& data);
    Q_INVOKABLE void fail(const QString& name, int code, const QString& message,
                          const QVariant& details = {});
    Q_INVOKABLE void hold(const QString& name);
    Q_INVOKABLE void answerTimeFromClock();
    Q_INVOKABLE bool completePending(const QString& name, const QVariant& data);
    Q_INVOKABLE bool failPending(const QString& name, int code, const QString& message);
    Q_INVOKABLE int pendingCount(const QString& name = {}) const;
    // The calls since the last markCalls(): {name, data, hasData}; callNames() their names only.
    Q_INVOKABLE QVariantList calls() const;
    Q_INVOKABLE QStringList callNames() const;
    Q_INVOKABLE void markCalls();

    // Clock.
    Q_INVOKABLE void advance(double ms);
    Q_INVOKABLE QDateTime now() const;
    Q_INVOKABLE int pendingWorkCount() const;

    // LexaroVM's model, field by field as QML names them; a map merges into a record and a list
    // of maps becomes a list of records.
    Q_INVOKABLE void setModel(const QVariantMap& fields);

    // The app's debug lines, the share sheet, the browser, constants.
    Q_INVOKABLE QStringList log() const;
    Q_INVOKABLE int logCount(const QString& line) const;
    Q_INVOKABLE void clearLog();
    Q_INVOKABLE QString shareMessage() const;
    Q_INVOKABLE void setStoreLink(const QString& link);
    Q_INVOKABLE QStringList hapticImpacts() const;
    // The links handed to the browser, oldest first.
    Q_INVOKABLE QStringList openedLinks() const;

signals:
    void viewModelsChanged();

private:
    void dropViewModels();
    void makeViewModels();

    std::unique_ptr<TestServices> services_;
    std::unique_ptr<platform::LocalAdService> adService_;
    std::unique_ptr<LexaroVM> gameVM_;
    std::unique_ptr<leaderboardVM> leaderboardVM_;
    std::unique_ptr<PastGamesVM> gamesVM_;
    std::unique_ptr<statsViewModel> statsVM_;
    std::unique_ptr<ViewController2> ads_;
    std::unique_ptr<AuthViewModel> authModel_;
    int authMark_ = 0;
    int callMark_ = 0;
};

} // namespace lexaro::test
