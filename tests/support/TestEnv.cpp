/*
 * Backs the TestEnv QML singleton. It owns the fake services, a local ad service and the view
 * models, and it exposes hooks for scripting and inspecting them, converting JavaScript values
 * into document values on the way in. startFile runs for each new QML engine: it shuts down the
 * previous file's objects, rebuilds the services and view models, and starts a new AuthViewModel
 * listening for auth state. shutDown works in a fixed order: view models, then the auth model,
 * then the global ad pointer, then the services. markAuth and markCalls set marks so that the
 * query hooks return only calls made after them.
 */
#include "tests/support/TestEnv.h"

#include "app/AuthViewModel.h"
#include "app/ViewController2.h"
#include "live/LexaroVM.h"
#include "platform/Dates.h"
#include "platform/DocVariant.h"
#include "platform/HostStatus.h"
#include "platform/local/LocalAdService.h"
#include "platform/ui/Haptics.h"
#include "postgame/PastGamesVM.h"
#include "stats/leaderboardVM.h"
#include "stats/statsViewModel.h"

#include <QJSEngine>
#include <QMetaProperty>
#include <QQmlEngine>
#include <QSequentialIterable>
#include <QtQml/qqml.h>

namespace lexaro::test {

namespace {

using Op = FakeAuthService::Op;

// An unknown name warns and gives nullopt, so failAuth, succeedAuth and clearAuth then do nothing.
std::optional<Op> authOp(const QString& name) {
    static const std::map<QString, Op> ops{
        {QStringLiteral("signInAnonymously"), Op::SignInAnonymously},
        {QStringLiteral("signIn"), Op::SignIn},
        {QStringLiteral("link"), Op::Link},
        {QStringLiteral("reload"), Op::Reload},
        {QStringLiteral("signOut"), Op::SignOut},
        {QStringLiteral("deleteUser"), Op::DeleteUser},
        {QStringLiteral("sendPasswordReset"), Op::SendPasswordReset},
        {QStringLiteral("sendEmailVerification"), Op::SendEmailVerification}};
    const auto it = ops.find(name);
    if (it == ops.end()) {
        qWarning("TestEnv: unknown auth operation %s", qPrintable(name));
        return std::nullopt;
    }
    return it->second;
}

docs::Value fromJs(const QVariant& value) {
    // Every value QML hands in goes through here in the JavaScript number mode of
    // platform::fromVariant.
    return platform::fromVariant(value, platform::VariantNumbers::FromJavaScript);
}

docs::Map mapFromJs(const QVariantMap& source) {
    const docs::Value value = fromJs(QVariant(source));
    // A value that does not convert to a map gives an empty map, so the write still goes ahead
    // with no fields.
    return value.map() ? *value.map() : docs::Map{};
}

// `js` as a value of `type`, starting from `current`: a map merges into a record field by field,
// a list of maps becomes a list of records (each starting from a default record).
QVariant toModelValue(QMetaType type, const QVariant& current, const QVariant& js) {
    // Only gadget types are merged field by field.
    const QMetaObject* gadget = (type.flags() & QMetaType::IsGadget) ? type.metaObject() : nullptr;
    if (gadget && js.typeId() == QMetaType::QVariantMap) {
        // It starts from the current value when that already has the type, so fields js does not
        // name keep their values. Otherwise it starts from a default-constructed record.
        QVariant out = current.metaType() == type ? current : QVariant(type);
        const QVariantMap fields = js.toMap();
        for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
            const int index = gadget->indexOfProperty(it.key().toUtf8().constData());
            // An unknown field name warns and is skipped, and the other fields are still written.
            if (index < 0) {
                qWarning("TestEnv: %s has no field %s", type.name(), qPrintable(it.key()));
                continue;
            }
            const QMetaProperty property = gadget->property(index);
            // The recursive call lets nested records merge and nested lists rebuild in the same
            // way.
            property.writeOnGadget(
                out.data(), toModelValue(property.metaType(), property.readOnGadget(out.constData()), *it));
        }
        return out;
    }
    // QVariantList and QStringList are excluded so that they take the plain conversion below.
    // Other sequence types are rebuilt element by element.
    if (js.typeId() == QMetaType::QVariantList && type.id() != QMetaType::QVariantList &&
        type.id() != QMetaType::QStringList &&
        QMetaType::canView(type, QMetaType::fromType<QSequentialIterable>())) {
        QVariant out{type};
        auto list = out.view<QSequentialIterable>();
        const QMetaType element = list.metaContainer().valueMetaType();
        for (const QVariant& item : js.toList())
            list.addValue(toModelValue(element, QVariant(element), item));
        return out;
    }
    QVariant out = js;
    // Anything else goes through QVariant conversion, which only warns when it fails.
    if (out.metaType() != type && !out.convert(type))
        qWarning("TestEnv: cannot make a %s of %s", type.name(), js.metaType().name());
    return out;
}

} // namespace

TestEnv::TestEnv() = default;

TestEnv::~TestEnv() {
    // Clearing the globals here keeps platform::services() and AuthViewModel's instance from
    // pointing into freed objects.
    shutDown();
}

void TestEnv::registerForQml(TestEnv* env) {
    // C++ owns the env, and this stops QML's engine from deleting it.
    QJSEngine::setObjectOwnership(env, QJSEngine::CppOwnership);
    qmlRegisterSingletonInstance("LexaroTest", 1, 0, "TestEnv", env);
}

void TestEnv::startFile(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/"));
    // shutDown leaves authModel_ null, so the auth block inside reset is skipped here and a fresh
    // model is made afterwards.
    shutDown();
    reset();
    authModel_ = std::make_unique<AuthViewModel>();
    AuthViewModel::setInstance(authModel_.get());
    authModel_->listenAuthState();
}

void TestEnv::shutDown() {
    // View models go first. The auth instance pointer is cleared before the object is freed, and
    // after the first call services_ is null, so a repeated call leaves platform::services()
    // untouched.
    dropViewModels();
    AuthViewModel::setInstance(nullptr);
    authModel_.reset();
    if (services_)
        platform::services().ads = nullptr;
    adService_.reset();
    services_.reset();
}

void TestEnv::dropViewModels() {
    // Static listeners and module state in the view model classes are reset before the objects are
    // freed.
    LexaroVM::resetModuleStateForTests();
    PastGamesVM::resetListenersForTests();
    leaderboardVM::resetListenerForTests();
    ads_.reset();
    statsVM_.reset();
    gamesVM_.reset();
    leaderboardVM_.reset();
    gameVM_.reset();
}

void TestEnv::makeViewModels() {
    // The scene's order.
    gameVM_ = std::make_unique<LexaroVM>();
    leaderboardVM_ = std::make_unique<leaderboardVM>();
    gamesVM_ = std::make_unique<PastGamesVM>();
    statsVM_ = std::make_unique<statsViewModel>();
    ads_ = std::make_unique<ViewController2>();
    // The view models are handed to QML, and this keeps QML from deleting them.
    for (QObject* vm : std::initializer_list<QObject*>{gameVM_.get(), leaderboardVM_.get(), gamesVM_.get(),
                                                       statsVM_.get(), ads_.get()})
        QJSEngine::setObjectOwnership(vm, QJSEngine::CppOwnership);
}

void TestEnv::reset() {
    dropViewModels();
    // The global ad pointer is cleared before the service it points to is destroyed.
    if (services_)
        platform::services().ads = nullptr;
    adService_.reset();
    services_.reset();
    services_ = std::make_unique<TestServices>();
    adService_ = std::make_unique<platform::LocalAdService>();
    platform::services().ads = adService_.get();
    // View models are made only after the new services and ad service are in place.
    makeViewModels();
    // The marks return to zero because the new services start with empty call lists.
    authMark_ = 0;
    callMark_ = 0;
    platform::Haptics::instance()->clear();
    // Host status returns to no host, connected, and no sign-in problem.
    setHostStatus({}, true, {});
    // When reset runs by itself with an auth model alive, the model's flags are cleared and it
    // starts listening again.
    if (authModel_) {
        authModel_->setIsDeleted(false);
        authModel_->setIsDeleteProgress(false);
        authModel_->setEmailIsVerified(false);
        authModel_->listenAuthState();
    }
    emit viewModelsChanged();
}

void TestEnv::setHostStatus(const QString& host, bool connected, const QString& signInProblem) {
    platform::HostStatus& status = platform::HostStatus::instance();
    status.setHost(host);
    status.setConnected(connected);
    status.setSignInProblem(signInProblem);
}

void TestEnv::setUser(const QString& uid, bool anonymous, const QString& email, bool verified) {
    services_->auth.setCurrentUser(platform::AuthUser{uid, email, anonymous, verified});
}

void TestEnv::setNoUser() {
    services_->auth.setCurrentUser(std::nullopt);
}

void TestEnv::failAuth(const QString& operation, int code, const QString& message) {
    if (const auto op = authOp(operation))
        services_->auth.failWith(*op, code, message);
}

void TestEnv::succeedAuth(const QString& operation, const QVariantMap& user) {
    if (const auto op = authOp(operation))
        services_->auth.succeedWith(*op,
                                    platform::AuthUser{user.value(QStringLiteral("uid")).toString(),
                                                       user.value(QStringLiteral("email")).toString(),
                                                       user.value(QStringLiteral("anonymous"), true).toBool(),
                                                       user.value(QStringLiteral("verified")).toBool()});
}

void TestEnv::clearAuth(const QString& operation) {
    if (const auto op = authOp(operation))
        services_->auth.clearScript(*op);
}

QStringList TestEnv::authOperations() const {
    return services_->auth.operations().mid(authMark_);
}

QVariantList TestEnv::authCalls() const {
    QVariantList calls;
    // Only calls after the last markAuth are listed.
    for (const auto& call : services_->auth.calls().mid(authMark_))
        calls.append(QVariantMap{{QStringLiteral("operation"), call.operation},
                                 {QStringLiteral("email"), call.email},
                                 {QStringLiteral("password"), call.password}});
    return calls;
}

void TestEnv::markAuth() {
    authMark_ = int(services_->auth.calls().size());
}

QVariantMap TestEnv::real(double value) const {
    // A one-entry map keyed by platform::kRealMarker, which QML can pass in place of a plain
    // number.
    return {{platform::kRealMarker, value}};
}

bool TestEnv::setDocument(const QString& path, const QVariantMap& data) {
    return services_->store.setDocument(path, mapFromJs(data));
}

bool TestEnv::mergeDocument(const QString& path, const QVariantMap& fields) {
    return services_->store.mergeDocument(path, mapFromJs(fields));
}

bool TestEnv::removeDocument(const QString& path) {
    return services_->store.removeDocument(path);
}

int TestEnv::listenerCount(const QString& pathOrCollection) const {
    return services_->store.activeListenerCount(pathOrCollection);
}

QStringList TestEnv::readLog() const {
    return services_->store.readLog();
}

void TestEnv::startGame(int secondsIn, const QVariantMap& letters) {
    docs::Map allletters;
    for (auto it = letters.cbegin(); it != letters.cend(); ++it)
        allletters.emplace(it.key().toStdString(), fromJs(it.value()));
    // The game's date is secondsIn seconds before the clock, so with the clock at T and secondsIn
    // 30 it is T minus 30 seconds.
    const QDateTime start = services_->scheduler.now().addSecs(-secondsIn);
    services_->store.setDocument(QStringLiteral("games2/g1"),
                                 docs::Map{{"gameID", "g1"},
                                           {"date", platform::toTimestamp(start)},
                                           {"allletters", docs::Value(std::move(allletters))}});
    // getTime then follows the manual clock, so game time moves with advance.
    answerTimeFromClock();
}

void TestEnv::answer(const QString& name, const QVariant& data) {
    services_->functions.answer(name, fromJs(data));
}

void TestEnv::fail(const QString& name, int code, const QString& message, const QVariant& details) {
    services_->functions.fail(name, FakeFunctions::error(code, message, fromJs(details)));
}

void TestEnv::hold(const QString& name) {
    services_->functions.hold(name);
}

void TestEnv::answerTimeFromClock() {
    // The responder reads the scheduler on every call, so time3 tracks advance. It is replaced
    // along with the services on the next reset.
    services_->functions.respond(QStringLiteral("getTime"), [this](const auto&) {
        const QString now = platform::formatIso8601Gmt(services_->scheduler.now());
        return FakeFunctions::Answer{docs::Map{{"time3", now.toStdString()}}, std::nullopt};
    });
}

bool TestEnv::completePending(const QString& name, const QVariant& data) {
    return services_->functions.completePending(name, fromJs(data));
}

bool TestEnv::failPending(const QString& name, int code, const QString& message) {
    // The error uses the default domain and has no details.
    return services_->functions.failPending(name, FakeFunctions::error(code, message));
}

int TestEnv::pendingCount(const QString& name) const {
    return services_->functions.pendingCount(name);
}

QVariantList TestEnv::calls() const {
    QVariantList calls;
    for (const auto& call : services_->functions.calls().mid(callMark_))
        calls.append(
            QVariantMap{{QStringLiteral("name"), call.name},
                        {QStringLiteral("data"), call.data ? platform::toVariant(*call.data) : QVariant()},
                        {QStringLiteral("hasData"), call.data.has_value()}});
    return calls;
}

QStringList TestEnv::callNames() const {
    return services_->functions.callNames().mid(callMark_);
}

void TestEnv::markCalls() {
    callMark_ = int(services_->functions.calls().size());
}

void TestEnv::advance(double ms) {
    // The cast truncates, so 1500.9 ms advances 1500.
    services_->scheduler.advance(qint64(ms));
}

QDateTime TestEnv::now() const {
    return services_->scheduler.now();
}

int TestEnv::pendingWorkCount() const {
    return services_->scheduler.pendingWorkCount();
}

void TestEnv::setModel(const QVariantMap& fields) {
    // Each named field is written through LexaroModel's meta properties with toModelValue, so
    // nested records merge and unknown names warn.
    gameVM_->editModelForTests([&fields](LexaroModel& model) {
        const QMetaObject& meta = LexaroModel::staticMetaObject;
        for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
            const int index = meta.indexOfProperty(it.key().toUtf8().constData());
            if (index < 0) {
                qWarning("TestEnv: the model has no field %s", qPrintable(it.key()));
                continue;
            }
            const QMetaProperty property = meta.property(index);
            property.writeOnGadget(&model,
                                   toModelValue(property.metaType(), property.readOnGadget(&model), *it));
        }
    });
}

QStringList TestEnv::log() const {
    return services_->log;
}

int TestEnv::logCount(const QString& line) const {
    // Counts only lines that match exactly.
    return int(services_->log.count(line));
}

void TestEnv::clearLog() {
    services_->log.clear();
}

QString TestEnv::shareMessage() const {
    return services_->shareSheet.message();
}

void TestEnv::setStoreLink(const QString& link) {
    services_->constants.storeLink = link;
}

QStringList TestEnv::hapticImpacts() const {
    return platform::Haptics::instance()->impacts();
}

QStringList TestEnv::openedLinks() const {
    QStringList links;
    // Links are returned as strings in the order they were opened.
    for (const QUrl& url : services_->urlOpener.opened)
        links.append(url.toString());
    return links;
}

} // namespace lexaro::test
