// The one main of every Qt Quick test run (lexaro_add_quick_test): a QApplication, since Qt Charts'
// QML types need Qt Widgets, the pinned environment and the app's dark palette, then the tst_*.qml
// files of the test's folder with the view models and hooks of TestEnv (tests/support/TestEnv.h).

#include "app/Theme.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestMain.h"

#include <QApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtQuickTest>

// Each test's name and folder, from a source that tests/CMakeLists.txt writes for it.
extern const char lexaroQuickTestName[];
extern const char lexaroQuickTestDir[];

namespace {

// Gives every Qt Quick window the app's dark palette as it is first shown.
class DarkPaletteOnShow : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* window = qobject_cast<QQuickWindow*>(watched))
                Theme::applyDarkPalette(window);
        return false;
    }
};

class Setup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine* engine) { env_.startFile(engine); }
    void cleanupTestCase() { env_.shutDown(); }

public:
    Setup() { lexaro::test::TestEnv::registerForQml(&env_); }

private:
    lexaro::test::TestEnv env_;
};

} // namespace

Q_IMPORT_QML_PLUGIN(LexaroPlugin)

int main(int argc, char** argv) {
    lexaro::test::pinTestEnvironment();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("LexaroTests"));
    QApplication::setApplicationName(QString::fromUtf8(lexaroQuickTestName));
    QApplication::setPalette(Theme::darkPalette());
    DarkPaletteOnShow darkPalette;
    app.installEventFilter(&darkPalette);
    QTEST_SET_MAIN_SOURCE_PATH
    Setup setup;
    return quick_test_main_with_setup(argc, argv, lexaroQuickTestName, lexaroQuickTestDir, &setup);
}

#include "QuickTestMain.moc"
