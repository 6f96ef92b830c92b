// Renders the profile after a first and a fifth game, with a 20-letter name, its sheets, the post-game
// scoreboard and the flag picker to PNG files:
//   xvfb-run -a build/tests/profile/profile_screenshots OUTPUT_DIR
// One file per scene of Shots.qml, named after it.

#include "tests/support/WindowGrab.h"

#include <QQmlApplicationEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(LexaroPlugin)

int main(int argc, char** argv) {
    lexaro::test::ScreenshotApp shots(argc, argv);
    QQmlApplicationEngine engine;
    QQuickWindow* window = shots.load(engine, QStringLiteral(PROFILE_QML_DIR "/Shots.qml"));
    if (!window)
        return 1;

    const QStringList scenes{"profileFirstGame", "profileFifthGame", "profileLongName", "scoreboard",
                             "flagPicker",       "howToPlaySheet",   "signUpSheet"};
    // A profile settles over a new player's data before its games are written.
    return lexaro::test::grabScenes(
        window, lexaro::test::firstArgument(QStringLiteral(".")), scenes, shots.storeDeliveries(),
        [window](const QString&) { QMetaObject::invokeMethod(window, "seedGames"); });
}
