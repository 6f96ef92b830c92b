// Renders the round-phase view, the popups, the rules pages and the ad surfaces to PNG files:
//   xvfb-run -a build/tests/phase/phase_screenshots OUTPUT_DIR
// One file per scene of Shots.qml, named after it.

#include "tests/support/WindowGrab.h"

#include <QQmlApplicationEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(LexaroPlugin)

int main(int argc, char** argv) {
    lexaro::test::ScreenshotApp shots(argc, argv);
    QQmlApplicationEngine engine;
    QQuickWindow* window = shots.load(engine, QStringLiteral(PHASE_QML_DIR "/Shots.qml"));
    if (!window)
        return 1;

    const QStringList scenes{"loading",  "calculating", "between",    "postGame", "running", "popupGreen",
                             "popupRed", "rules",       "rulesSheet", "banner",   "rewarded"};
    return lexaro::test::grabScenes(window, lexaro::test::firstArgument(QStringLiteral(".")), scenes, 400,
                                    [&](const QString& scene) {
                                        if (scene != QLatin1String("rewarded"))
                                            return;
                                        QMetaObject::invokeMethod(window, "showRewardedAd");
                                        lexaro::test::settle(100);
                                        shots.env().services().scheduler.advance(2000);
                                        lexaro::test::settle(200);
                                    });
}
