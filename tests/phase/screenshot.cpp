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
    const auto pending = shots.storeDeliveries();
    bool shown = true;
    const int status = lexaro::test::grabScenes(window, lexaro::test::firstArgument(QStringLiteral(".")),
                                                scenes, pending, [&](const QString& scene) {
                                                    if (scene != QLatin1String("rewarded"))
                                                        return;
                                                    QMetaObject::invokeMethod(window, "showRewardedAd");
                                                    shown = lexaro::test::settle(window, pending) && shown;
                                                    shots.env().services().scheduler.advance(2000);
                                                });
    return shown ? status : 1;
}
