// Qt Quick tests of the round-phase view, the popups, the rules pages and the ad surfaces. The
// fakes of tests/support and the local ad service are installed once; QML reaches the manual clock,
// the captured log and the recorded calls through the PhaseTest singleton.

#include "platform/LocalAdService.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestServices.h"

#include <QQmlEngine>
#include <QtQuickTest>

class PhaseTestHooks : public QObject {
    Q_OBJECT

public:
    explicit PhaseTestHooks(lexaro::test::TestServices* env) : env_(env) {}

    Q_INVOKABLE QStringList log() const { return env_->log; }
    Q_INVOKABLE void clearLog() { env_->log.clear(); }
    Q_INVOKABLE void advance(double ms) { env_->scheduler.advance(qint64(ms)); }
    Q_INVOKABLE int pendingWorkCount() const { return env_->scheduler.pendingWorkCount(); }
    // The name of every server call so far, oldest first, and whether each carried an empty list.
    Q_INVOKABLE QStringList callNames() const { return env_->functions.callNames().mid(firstCall_); }
    Q_INVOKABLE bool callHadEmptyList(int index) const {
        const auto& calls = env_->functions.calls();
        index += firstCall_;
        if (index < 0 || index >= calls.size() || !calls[index].data)
            return false;
        const docs::List* list = calls[index].data->list();
        return list && list->empty();
    }
    Q_INVOKABLE void clearCalls() { firstCall_ = int(env_->functions.calls().size()); }

private:
    lexaro::test::TestServices* env_;
    int firstCall_ = 0;
};

class Setup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() {
        lexaro::test::pinTestEnvironment();
        env_ = std::make_unique<lexaro::test::TestServices>();
        platform::services().ads = &ads_;
        hooks_ = new PhaseTestHooks(env_.get());
        QJSEngine::setObjectOwnership(hooks_, QJSEngine::CppOwnership);
        qmlRegisterSingletonInstance("PhaseTest", 1, 0, "PhaseTest", hooks_);
    }
    void qmlEngineAvailable(QQmlEngine* engine) { engine->addImportPath(QStringLiteral("qrc:/")); }
    void cleanupTestCase() {
        platform::services().ads = nullptr;
        env_.reset();
    }

private:
    std::unique_ptr<lexaro::test::TestServices> env_;
    platform::LocalAdService ads_;
    PhaseTestHooks* hooks_ = nullptr;
};

Q_IMPORT_QML_PLUGIN(LexaroPlugin)
QUICK_TEST_MAIN_WITH_SETUP(phase, Setup)

#include "main.moc"
