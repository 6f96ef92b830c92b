// The one main of every Qt Quick test run (lexaro_add_quick_test): a QApplication, since Qt Charts'
// QML types need Qt Widgets, the pinned environment and the app's dark palette, then the tst_*.qml
// files of the test's folder with the view models and hooks of TestEnv (tests/support/TestEnv.h). A
// tst_*.qml file that holds no TestCase fails the run: Qt Quick Test would pass it, running nothing.

#include "app/Theme.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestMain.h"

#include <QApplication>
#include <QDirIterator>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtQuickTest>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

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

// The tst_*.qml files in the order Qt Quick Test runs them, one QML engine each.
QStringList testFiles() {
    QStringList files;
    QDirIterator it(QString::fromUtf8(lexaroQuickTestDir), {QStringLiteral("tst_*.qml")}, QDir::Files,
                    QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

// Qt Quick Test's root object of `engine`, whose hasTestCase turns true as a TestCase is made.
QObject* testRoot(QQmlEngine* engine) {
    QQmlComponent probe(engine);
    probe.setData(
        "import QtQml\nimport QtTest\nQtObject { readonly property QtObject root: QTestRootObject }", QUrl());
    const std::unique_ptr<QObject> made(probe.create());
    return made ? made->property("root").value<QObject*>() : nullptr;
}

// Whether a TestCase was made while one file's engine lived; the file is listed when it goes
// without one.
class FileCheck : public QObject {
    Q_OBJECT
public:
    FileCheck(QQmlEngine* engine, QString file, QStringList& withoutTestCase)
        : QObject(engine), file_(std::move(file)), withoutTestCase_(withoutTestCase) {}
    ~FileCheck() override {
        if (!seen_)
            withoutTestCase_ << file_;
    }
    FileCheck(const FileCheck&) = delete;
    FileCheck& operator=(const FileCheck&) = delete;

public slots:
    // Also called as the file starts, with hasTestCase reset.
    void hasTestCaseChanged() { seen_ = seen_ || sender()->property("hasTestCase").toBool(); }

private:
    QString file_;
    QStringList& withoutTestCase_;
    bool seen_ = false;
};

class Setup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        env_.startFile(engine);
        checkForTestCase(engine);
    }
    void cleanupTestCase() { env_.shutDown(); }

public:
    explicit Setup(bool checkFiles) : files_(checkFiles ? testFiles() : QStringList()) {
        lexaro::test::TestEnv::registerForQml(&env_);
    }

    // The files that ran without a TestCase.
    [[nodiscard]] const QStringList& withoutTestCase() const { return withoutTestCase_; }

private:
    // Each engine serves the next file and has a root object of its own.
    void checkForTestCase(QQmlEngine* engine) {
        if (next_ >= files_.size())
            return;
        const QString file = files_.at(next_++);
        QObject* root = testRoot(engine);
        auto* check = new FileCheck(engine, file, withoutTestCase_);
        if (!root || !connect(root, SIGNAL(hasTestCaseChanged()), check, SLOT(hasTestCaseChanged())))
            withoutTestCase_ << file + QStringLiteral(" (Qt Quick Test's root object was not found)");
    }

    lexaro::test::TestEnv env_;
    QStringList files_;
    qsizetype next_ = 0;
    QStringList withoutTestCase_;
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
    // Test functions named on the command line ("Case::test_x") skip the files without them.
    const bool everyFile =
        std::none_of(argv + 1, argv + argc, [](const char* a) { return std::strstr(a, "::"); });
    Setup setup(everyFile);
    const int failures =
        quick_test_main_with_setup(argc, argv, lexaroQuickTestName, lexaroQuickTestDir, &setup);
    for (const QString& file : setup.withoutTestCase())
        std::fprintf(stderr, "FAIL!  : %s holds no TestCase: nothing in it ran\n", qPrintable(file));
    return failures + int(setup.withoutTestCase().size());
}

#include "QuickTestMain.moc"
