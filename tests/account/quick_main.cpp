// Qt Quick tests of the account screens: the real view models and AuthViewModel over the fakes of
// tests/support, reached from QML through the AccountTest singleton, which scripts the fake auth
// service and callable functions and tells what the screens asked of them.

#include "app/AuthViewModel.h"
#include "live/LexaroVM.h"
#include "platform/DocVariant.h"
#include "postgame/PastGamesVM.h"
#include "stats/statsViewModel.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestServices.h"

#include <QJSValue>
#include <QQmlEngine>
#include <QtQuickTest>

namespace {

using lexaro::test::FakeAuthService;

// Turns a value from QML into a document value, recursing through lists and maps; Int becomes a
// 64-bit integer, and any other type, null included, becomes a default Value.
docs::Value toValue(const QVariant& v) {
    // A JavaScript object or array arrives wrapped.
    if (v.metaType() == QMetaType::fromType<QJSValue>())
        return toValue(v.value<QJSValue>().toVariant());
    switch (v.typeId()) {
    case QMetaType::Bool:
        return docs::Value(v.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
        return docs::Value(int64_t(v.toLongLong()));
    case QMetaType::Double:
        return docs::Value(v.toDouble());
    case QMetaType::QString:
        return docs::Value(v.toString().toStdString());
    case QMetaType::QVariantList: {
        docs::List list;
        for (const QVariant& e : v.toList())
            list.push_back(toValue(e));
        return docs::Value(std::move(list));
    }
    case QMetaType::QVariantMap: {
        docs::Map map;
        const QVariantMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it)
            map[it.key().toStdString()] = toValue(it.value());
        return docs::Value(std::move(map));
    }
    default:
        return {};
    }
}

// Maps test operation names to fake auth operations and is built once; an unknown name, including
// "signInAnonymously", maps to SignInAnonymously.
FakeAuthService::Op authOp(const QString& name) {
    static const QHash<QString, FakeAuthService::Op> ops{
        {"signIn", FakeAuthService::Op::SignIn},
        {"link", FakeAuthService::Op::Link},
        {"reload", FakeAuthService::Op::Reload},
        {"deleteUser", FakeAuthService::Op::DeleteUser},
        {"sendPasswordReset", FakeAuthService::Op::SendPasswordReset},
        {"sendEmailVerification", FakeAuthService::Op::SendEmailVerification},
    };
    return ops.value(name, FakeAuthService::Op::SignInAnonymously);
}

} // namespace

// The AccountTest singleton owns the game, past-games and stats view models the screens bind to.
// It also remembers how many auth calls, function calls and log lines existed at the last reset,
// so its queries report only newer ones.
class AccountTestHooks : public QObject {
    Q_OBJECT
    Q_PROPERTY(LexaroVM* gameVM READ gameVM CONSTANT)
    Q_PROPERTY(PastGamesVM* gamesVM READ gamesVM CONSTANT)
    Q_PROPERTY(statsViewModel* statsVM READ statsVM CONSTANT)

public:
    explicit AccountTestHooks(lexaro::test::TestServices* env) : env_(env) {}

    [[nodiscard]] LexaroVM* gameVM() { return &gameVM_; }
    [[nodiscard]] PastGamesVM* gamesVM() { return &gamesVM_; }
    [[nodiscard]] statsViewModel* statsVM() { return &statsVM_; }

    // A fresh start: the user and the player's record, every script cleared, nothing recorded.
    Q_INVOKABLE void reset(const QString& uid, const QString& email, bool anonymous, bool verified,
                           const QString& username) {
        // The seventh name reaches SignInAnonymously through authOp's default case.
        for (const QString& op : {"signIn", "link", "reload", "deleteUser", "sendPasswordReset",
                                  "sendEmailVerification", "signInAnonymously"})
            env_->auth.clearScript(authOp(op));
        // An empty uid leaves no signed-in user and writes no user document.
        env_->auth.setCurrentUser(uid.isEmpty()
                                      ? std::nullopt
                                      : std::optional(platform::AuthUser{uid, email, anonymous, verified}));
        if (!uid.isEmpty()) {
            // The user's record, with fixed country and autoplay values, is stored before
            // gameVM_.getUserData() is called.
            env_->store.setDocument("users/" + uid, docs::Map{{"username", username.toStdString()},
                                                              {"uid", uid.toStdString()},
                                                              {"country", "fr"},
                                                              {"autoplay", true}});
            gameVM_.getUserData();
        }
        // Marks are taken last, so calls made by reset itself are not reported.
        authMark_ = int(env_->auth.calls().size());
        functionsMark_ = int(env_->functions.calls().size());
        logMark_ = int(env_->log.size());
    }

    Q_INVOKABLE void failAuth(const QString& op, int code) { env_->auth.failWith(authOp(op), code); }
    Q_INVOKABLE void clearAuth(const QString& op) { env_->auth.clearScript(authOp(op)); }
    // The auth operations asked for since reset(), each with the address it was given (no password).
    Q_INVOKABLE QStringList authCalls() const {
        QStringList out;
        for (const auto& c : env_->auth.calls().mid(authMark_))
            out.append(c.email.isEmpty() ? c.operation : c.operation + " " + c.email);
        return out;
    }
    // True when any auth call since reset carried this password.
    Q_INVOKABLE bool passwordsSent(const QString& password) const {
        for (const auto& c : env_->auth.calls().mid(authMark_))
            if (c.password == password)
                return true;
        return false;
    }

    // Scripts an answer for the named function after converting the QML data.
    Q_INVOKABLE void answer(const QString& name, const QVariant& data) {
        env_->functions.answer(name, toValue(data));
    }
    Q_INVOKABLE void fail(const QString& name, int code) {
        env_->functions.fail(name, lexaro::test::FakeFunctions::error(code, QStringLiteral("refused")));
    }
    Q_INVOKABLE void hold(const QString& name) { env_->functions.hold(name); }
    Q_INVOKABLE bool completePending(const QString& name, const QVariant& data) {
        return env_->functions.completePending(name, toValue(data));
    }
    Q_INVOKABLE bool failPending(const QString& name, int code) {
        return env_->functions.failPending(
            name, lexaro::test::FakeFunctions::error(code, QStringLiteral("refused")));
    }
    // The calls since reset(): their names, and the data of the i-th.
    Q_INVOKABLE QStringList functionCalls() const {
        QStringList out;
        for (const auto& c : env_->functions.calls().mid(functionsMark_))
            out.append(c.name);
        return out;
    }
    // i counts from the reset mark; a call without data gives an invalid QVariant.
    Q_INVOKABLE QVariant functionData(int i) const {
        const auto& c = env_->functions.calls().at(functionsMark_ + i);
        return c.data ? platform::toVariant(*c.data) : QVariant();
    }
    Q_INVOKABLE QStringList logLines() const { return env_->log.mid(logMark_); }
    Q_INVOKABLE QVariant preference(const QString& key) const { return env_->preferences.value(key); }

private:
    lexaro::test::TestServices* env_;
    LexaroVM gameVM_;
    PastGamesVM gamesVM_;
    statsViewModel statsVM_;
    int authMark_ = 0;
    int functionsMark_ = 0;
    int logMark_ = 0;
};

class Setup : public QObject {
    Q_OBJECT

public slots:
    // Runs once before QML loads. The fakes are created before AuthViewModel, which becomes the
    // shared instance before it starts listening. The hooks stay in C++ ownership so the QML
    // engine does not delete them, then are registered as AccountTest 1.0.
    void applicationAvailable() {
        lexaro::test::pinTestEnvironment();
        env_ = std::make_unique<lexaro::test::TestServices>();
        authModel_ = std::make_unique<AuthViewModel>();
        AuthViewModel::setInstance(authModel_.get());
        authModel_->listenAuthState();
        hooks_ = std::make_unique<AccountTestHooks>(env_.get());
        QJSEngine::setObjectOwnership(hooks_.get(), QJSEngine::CppOwnership);
        qmlRegisterSingletonInstance("AccountTest", 1, 0, "AccountTest", hooks_.get());
    }
    // Lets QML resolve modules under qrc:/.
    void qmlEngineAvailable(QQmlEngine* engine) { engine->addImportPath(QStringLiteral("qrc:/")); }
    // Teardown runs in reverse: the hooks go first because they point at the fakes, and the shared
    // AuthViewModel instance is cleared before the object it names is deleted.
    void cleanupTestCase() {
        hooks_.reset();
        AuthViewModel::setInstance(nullptr);
        authModel_.reset();
        env_.reset();
    }

private:
    std::unique_ptr<lexaro::test::TestServices> env_;
    std::unique_ptr<AuthViewModel> authModel_;
    std::unique_ptr<AccountTestHooks> hooks_;
};

// Links the application's QML module statically so its types can be imported.
Q_IMPORT_QML_PLUGIN(LexaroPlugin)
QUICK_TEST_MAIN_WITH_SETUP(tst_account_qml, Setup)

#include "quick_main.moc"
