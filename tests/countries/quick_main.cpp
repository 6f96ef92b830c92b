/*
 * Runs the QML test suite tst_chooseflag, pinning the test environment and importing QML modules
 * from the resource root.
 */
#include "tests/support/TestMain.h"

#include <QQmlEngine>
#include <QtQuickTest>

class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() { lexaro::test::pinTestEnvironment(); }
    void qmlEngineAvailable(QQmlEngine* engine) { engine->addImportPath(QStringLiteral("qrc:/")); }
};

Q_IMPORT_QML_PLUGIN(LexaroPlugin)
QUICK_TEST_MAIN_WITH_SETUP(tst_chooseflag, Setup)

#include "quick_main.moc"
