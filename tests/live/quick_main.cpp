/*
 * Runs the QML live-model tests under Qt Quick Test. The harness calls the Setup slots: one
 * creates the fake services with player "u1" signed in, one lets QML imports resolve from
 * resources, and one tears everything down.
 */
#include "live/LexaroVM.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestServices.h"

#include <QQmlEngine>
#include <QtQuickTest>
#include <memory>

class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() {
        lexaro::test::pinTestEnvironment();
        services_ = std::make_unique<lexaro::test::TestServices>();
        services_->auth.setCurrentUser(platform::AuthUser{QStringLiteral("u1"), {}, true, false});
    }
    void qmlEngineAvailable(QQmlEngine* engine) { engine->addImportPath(QStringLiteral("qrc:/")); }
    void cleanupTestCase() {
        // Module-level state is cleared before the fakes it points into are destroyed.
        LexaroVM::resetModuleStateForTests();
        services_.reset();
    }

private:
    std::unique_ptr<lexaro::test::TestServices> services_;
};

Q_IMPORT_QML_PLUGIN(LexaroPlugin)
QUICK_TEST_MAIN_WITH_SETUP(tst_livemodelqml, Setup)

#include "quick_main.moc"
