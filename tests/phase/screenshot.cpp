// Renders the round-phase view, the popups, the rules pages and the ad surfaces to PNG files:
//   xvfb-run -a build/tests/phase/phase_screenshots OUTPUT_DIR
// One file per scene of Shots.qml, named after it.

#include "app/Theme.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

Q_IMPORT_QML_PLUGIN(LexaroPlugin)

namespace {

void settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

int main(int argc, char** argv) {
    lexaro::test::pinTestEnvironment();
    QApplication app(argc, argv);
    QApplication::setPalette(Theme::darkPalette());
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);

    lexaro::test::TestEnv env;
    lexaro::test::TestEnv::registerForQml(&env);
    QQmlApplicationEngine engine;
    env.startFile(&engine);
    engine.load(QUrl::fromLocalFile(QStringLiteral(PHASE_QML_DIR "/Shots.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    Theme::applyDarkPalette(window);

    const QStringList scenes{"loading",  "calculating", "between",    "postGame", "running", "popupGreen",
                             "popupRed", "rules",       "rulesSheet", "banner",   "rewarded"};
    for (const QString& scene : scenes) {
        QMetaObject::invokeMethod(window, "show", Q_ARG(QVariant, scene));
        settle(400);
        if (scene == "rewarded") {
            QMetaObject::invokeMethod(window, "showRewardedAd");
            settle(100);
            env.services().scheduler.advance(2000);
            settle(200);
        }
        window->grabWindow().save(out + "/" + scene + ".png");
    }
    return 0;
}
