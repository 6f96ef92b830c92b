// Qt Quick tests of the root view and the home screen. The fakes of tests/support are installed
// once, with one AuthViewModel as the QML singleton, already listening to the fake auth service;
// QML steps the manual clock and sets the signed-in user through the HomeTest singleton.

#include "app/AuthViewModel.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestServices.h"

#include <QQmlEngine>
#include <QtQuickTest>

class HomeTestHooks : public QObject {
    Q_OBJECT

public:
    explicit HomeTestHooks(lexaro::test::TestServices* env) : env_(env) {}

    // The service's current user; its state listeners are told later.
    Q_INVOKABLE void setUser(const QString& uid, bool anonymous) {
        env_->auth.setCurrentUser(platform::AuthUser{uid, QString(), anonymous, false});
    }
    Q_INVOKABLE void setNoUser() { env_->auth.setCurrentUser(std::nullopt); }
    Q_INVOKABLE void failAnonymousSignIn(bool fail) {
        if (fail)
            env_->auth.failWith(lexaro::test::FakeAuthService::Op::SignInAnonymously, 17010);
        else
            env_->auth.clearScript(lexaro::test::FakeAuthService::Op::SignInAnonymously);
    }
    // The auth operations asked for since the last markAuth().
    Q_INVOKABLE QStringList authOperations() const { return env_->auth.operations().mid(authMark_); }
    Q_INVOKABLE void markAuth() { authMark_ = int(env_->auth.operations().size()); }

    // How many of the app's debug lines so far are `line`.
    Q_INVOKABLE int logCount(const QString& line) const { return int(env_->log.count(line)); }
    Q_INVOKABLE void advance(double ms) { env_->scheduler.advance(qint64(ms)); }
    Q_INVOKABLE QDateTime now() const { return env_->scheduler.now(); }
    Q_INVOKABLE void setStoreLink(const QString& link) { env_->constants.storeLink = link; }
    Q_INVOKABLE QString shareMessage() const { return env_->shareSheet.message(); }

private:
    lexaro::test::TestServices* env_;
    int authMark_ = 0;
};

class Setup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() {
        lexaro::test::pinTestEnvironment();
        env_ = std::make_unique<lexaro::test::TestServices>();
        authModel_ = std::make_unique<AuthViewModel>();
        AuthViewModel::setInstance(authModel_.get());
        authModel_->listenAuthState();
        hooks_ = std::make_unique<HomeTestHooks>(env_.get());
        QJSEngine::setObjectOwnership(hooks_.get(), QJSEngine::CppOwnership);
        qmlRegisterSingletonInstance("HomeTest", 1, 0, "HomeTest", hooks_.get());
    }
    void qmlEngineAvailable(QQmlEngine* engine) { engine->addImportPath(QStringLiteral("qrc:/")); }
    void cleanupTestCase() {
        AuthViewModel::setInstance(nullptr);
        authModel_.reset();
        env_.reset();
    }

private:
    std::unique_ptr<lexaro::test::TestServices> env_;
    std::unique_ptr<AuthViewModel> authModel_;
    std::unique_ptr<HomeTestHooks> hooks_;
};

Q_IMPORT_QML_PLUGIN(LexaroPlugin)
QUICK_TEST_MAIN_WITH_SETUP(tst_home_qml, Setup)

#include "quick_main.moc"
