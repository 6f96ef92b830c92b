// Renders the leaderboard, the statistics block or the unique-word list over a seeded store (ten
// ranked players; the signed-in one with twelve rated games, a best word and most used words) to a
// PNG:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/stats/stats_screenshot leaderboard.png --leaderboard
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/stats/stats_screenshot stats.png --stats
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/stats/stats_screenshot words.png --words

#include "app/AuthViewModel.h"
#include "tests/stats/StatsFixture.h"
#include "tests/support/TestMain.h"

#include "tests/support/Screenshot.h"

#include <QApplication>
#include <QQmlEngine>
#include <QQuickView>

Q_IMPORT_QML_PLUGIN(LexaroPlugin)

namespace {
const QString kUid = QStringLiteral("me");

void seed(StatsFixture& fixture) {
    const QStringList names{"wordsmith", "lexi",  "quillon", "tamsin", "ann",
                            "borja",     "kenji", "ola",     "mira",   "zed"};
    const QStringList countries{"Germany", "Japan", "France", "Canada", "Spain",
                                "Brazil",  "Japan", "Norway", "India",  "Kenya"};
    QVariantList entries;
    for (int i = 0; i < names.size(); ++i)
        entries.append(QVariantMap{{"uid", i == 4 ? kUid : names[i]},
                                   {"username", names[i]},
                                   {"country", countries[i]},
                                   {"rating", 0.7412 - i * 0.0213},
                                   {"premium", i % 3 == 0}});
    fixture.setLeaderboard(entries, 7);
    fixture.setPersonalStats(
        kUid, "jukebox", 38,
        {{"J", "3"}, {"U", "0"}, {"K", "doubled"}, {"E", "1"}, {"B", "trippled"}, {"O", "0"}, {"X", "2"}},
        {QVariantMap{{"word", "tea"}, {"frequency", 41}}, QVariantMap{{"word", "eat"}, {"frequency", 33}},
         QVariantMap{{"word", "ate"}, {"frequency", 27}}, QVariantMap{{"word", "oat"}, {"frequency", 19}},
         QVariantMap{{"word", "toe"}, {"frequency", 12}}, QVariantMap{{"word", "tee"}, {"frequency", 4}}});
    QVariantList ratings;
    const double history[] = {0.512, 0.55,  0.538, 0.601, 0.58,  0.623,
                              0.61,  0.655, 0.642, 0.67,  0.661, 0.6936};
    for (double r : history)
        ratings.append(r);
    fixture.setRatingHistory(kUid, ratings);
    fixture.setSummary(kUid, 0.6936, 5, 12, 9);
    fixture.setUniqueWords(kUid, {"about", "axe", "apple", "bee", "cab", "jukebox", "quiz", "slab", "zebra"});
}
} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString output = args.size() > 1 && !args.at(1).startsWith(QLatin1String("--"))
                               ? args.at(1)
                               : QStringLiteral("stats.png");
    const QString screen = args.contains(QLatin1String("--stats"))   ? QStringLiteral("stats")
                           : args.contains(QLatin1String("--words")) ? QStringLiteral("words")
                                                                     : QStringLiteral("leaderboard");

    lexaro::test::TestServices env;
    AuthViewModel authModel;
    AuthViewModel::setInstance(&authModel);
    authModel.listenAuthState();
    StatsScene scene(&env);
    QJSEngine::setObjectOwnership(&scene, QJSEngine::CppOwnership);
    qmlRegisterSingletonInstance("StatsTest", 1, 0, "StatsTest", &scene);
    seed(*scene.fixture());
    scene.fixture()->setUser(kUid);
    // What the signed-in tabs load at start.
    scene.leaderboard()->listenLeaderboard(kUid);
    scene.statsVM()->loadUniqueWords(kUid);
    scene.statsVM()->loadStatsSummary(kUid);

    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(390, screen == QLatin1String("stats") ? 1500 : 844);
    // Time for the reads, the charts and the fonts.
    const int status = lexaro::test::showAndGrab(
        view, QStringLiteral(STATS_SCREENS), {{QStringLiteral("screen"), screen}, {QStringLiteral("uid"), kUid}},
        output, 1500);
    AuthViewModel::setInstance(nullptr);
    return status;
}
