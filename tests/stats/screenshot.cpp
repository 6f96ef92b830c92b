// Renders the leaderboard, the statistics block or the unique-word list over a seeded store (see
// StatsScreens.qml) to a PNG:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/stats/stats_screenshot leaderboard.png --leaderboard
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/stats/stats_screenshot stats.png --stats
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/stats/stats_screenshot words.png --words

#include "tests/support/WindowGrab.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(LexaroPlugin)

int main(int argc, char* argv[]) {
    lexaro::test::ScreenshotApp shots(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString screen = args.contains(QLatin1String("--stats"))   ? QStringLiteral("stats")
                           : args.contains(QLatin1String("--words")) ? QStringLiteral("words")
                                                                     : QStringLiteral("leaderboard");

    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(390, screen == QLatin1String("stats") ? 1500 : 844);
    if (!shots.show(view, QStringLiteral(STATS_SCREENS), {{QStringLiteral("screen"), screen}}))
        return 1;
    return lexaro::test::grab(&view, lexaro::test::firstArgument(QStringLiteral("stats.png")),
                              shots.storeDeliveries());
}
