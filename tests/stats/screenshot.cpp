// Renders the leaderboard, the statistics block or the unique-word list over a seeded store (see
// StatsScreens.qml) to a PNG:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/stats/stats_screenshot leaderboard.png --leaderboard
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/stats/stats_screenshot stats.png --stats
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/stats/stats_screenshot words.png --words

#include "app/Theme.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestMain.h"
#include "tests/support/WindowGrab.h"

#include <QApplication>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(LexaroPlugin)

int main(int argc, char* argv[]) {
    lexaro::test::pinTestEnvironment();
    // Qt Charts' QML types need a QApplication.
    QApplication app(argc, argv);
    QApplication::setPalette(Theme::darkPalette());
    lexaro::test::TestEnv env;
    lexaro::test::TestEnv::registerForQml(&env);
    const QStringList args = app.arguments();
    const QString output = args.size() > 1 && !args.at(1).startsWith(QLatin1String("--"))
                               ? args.at(1)
                               : QStringLiteral("stats.png");
    const QString screen = args.contains(QLatin1String("--stats"))   ? QStringLiteral("stats")
                           : args.contains(QLatin1String("--words")) ? QStringLiteral("words")
                                                                     : QStringLiteral("leaderboard");

    QQuickView view;
    env.startFile(view.engine());
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(390, screen == QLatin1String("stats") ? 1500 : 844);
    view.setInitialProperties({{QStringLiteral("screen"), screen}});
    view.setSource(QUrl::fromLocalFile(QStringLiteral(STATS_SCREENS)));
    if (view.status() != QQuickView::Ready) {
        for (const auto& error : view.errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        return 1;
    }
    Theme::applyDarkPalette(&view);
    view.show();
    // Time for the reads, the charts and the fonts.
    return lexaro::test::grabAfter(view, output, 1500);
}
