// Qt Quick tests of the leaderboard, statistics and unique-word screens, with the real view models
// over the fakes. Qt Charts' QML types need a QApplication, so the main creates one itself.

#include "app/AuthViewModel.h"
#include "tests/stats/StatsFixture.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestServices.h"

#include <QApplication>
#include <QQmlEngine>
#include <QtQuickTest>
#include <memory>

class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() {
        env_ = std::make_unique<lexaro::test::TestServices>();
        authModel_ = std::make_unique<AuthViewModel>();
        AuthViewModel::setInstance(authModel_.get());
        authModel_->listenAuthState();
        scene_ = std::make_unique<StatsScene>(env_.get());
        QJSEngine::setObjectOwnership(scene_.get(), QJSEngine::CppOwnership);
        qmlRegisterSingletonInstance("StatsTest", 1, 0, "StatsTest", scene_.get());
    }
    void qmlEngineAvailable(QQmlEngine* engine) { engine->addImportPath(QStringLiteral("qrc:/")); }
    void cleanupTestCase() {
        scene_.reset();
        AuthViewModel::setInstance(nullptr);
        authModel_.reset();
        leaderboardVM::resetListenerForTests();
        env_.reset();
    }

private:
    std::unique_ptr<lexaro::test::TestServices> env_;
    std::unique_ptr<AuthViewModel> authModel_;
    std::unique_ptr<StatsScene> scene_;
};

Q_IMPORT_QML_PLUGIN(LexaroPlugin)

int main(int argc, char** argv) {
    lexaro::test::pinTestEnvironment();
    QApplication app(argc, argv);
    Setup setup;
    QTEST_SET_MAIN_SOURCE_PATH
    return quick_test_main_with_setup(argc, argv, "tst_stats_qml", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "quick_main.moc"
