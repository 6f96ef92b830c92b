#include "tests/support/WindowGrab.h"

#include "app/Theme.h"
#include "tests/support/TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QTimer>
#include <cstdio>

namespace lexaro::test {

namespace {

void printErrors(const QList<QQmlError>& errors) {
    for (const auto& error : errors)
        std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
}

} // namespace

void settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

QString firstArgument(const QString& fallback) {
    const QStringList args = QCoreApplication::arguments();
    return args.size() > 1 && !args.at(1).startsWith(QLatin1String("--")) ? args.at(1) : fallback;
}

int grabAfter(QQuickView& view, const QString& output, int delayMs) {
    int status = 1;
    QTimer::singleShot(delayMs, QCoreApplication::instance(), [&] {
        if (view.grabWindow().save(output)) {
            std::printf("%s\n", qPrintable(output));
            status = 0;
        }
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    return status;
}

int grabScenes(QQuickWindow* window, const QString& dir, const QStringList& scenes, int settleMs,
               const std::function<void(const QString& scene)>& beforeGrab) {
    QDir().mkpath(dir);
    int status = 0;
    for (const QString& scene : scenes) {
        QMetaObject::invokeMethod(window, "show", Q_ARG(QVariant, scene));
        settle(settleMs);
        if (beforeGrab)
            beforeGrab(scene);
        const QString file = dir + "/" + scene + ".png";
        if (!window->grabWindow().save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            status = 1;
        }
    }
    return status;
}

ScreenshotApp::Pinned::Pinned() {
    pinTestEnvironment();
}

ScreenshotApp::ScreenshotApp(int& argc, char** argv) : app_(argc, argv) {
    QApplication::setPalette(Theme::darkPalette());
    TestEnv::registerForQml(&env_);
}

bool ScreenshotApp::show(QQuickView& view, const QString& file, const QVariantMap& initialProperties) {
    env_.startFile(view.engine());
    if (!initialProperties.isEmpty())
        view.setInitialProperties(initialProperties);
    view.setSource(QUrl::fromLocalFile(file));
    if (view.status() != QQuickView::Ready) {
        printErrors(view.errors());
        return false;
    }
    Theme::applyDarkPalette(&view);
    view.show();
    return true;
}

QQuickWindow* ScreenshotApp::load(QQmlApplicationEngine& engine, const QString& file) {
    env_.startFile(&engine);
    engine.load(QUrl::fromLocalFile(file)); // the engine prints what fails
    if (engine.rootObjects().isEmpty())
        return nullptr;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (window)
        Theme::applyDarkPalette(window);
    return window;
}

} // namespace lexaro::test
