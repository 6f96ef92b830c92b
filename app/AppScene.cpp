/*
 * Owns the app's view models for as long as the scene lives. It publishes the auth model and the
 * mail-link opener as the instances their QML singletons return, and loads the main window with
 * the other objects passed in as its initial properties.
 */
#include "app/AppScene.h"

#include "app/AuthViewModel.h"
#include "app/MailLinks.h"
#include "app/Theme.h"
#include "app/ViewController2.h"
#include "live/LexaroVM.h"
#include "postgame/PastGamesVM.h"
#include "stats/leaderboardVM.h"
#include "stats/statsViewModel.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QUrl>

AppScene::AppScene()
    : gameVM_(std::make_unique<LexaroVM>()), leaderboardVM_(std::make_unique<leaderboardVM>()),
      gamesVM_(std::make_unique<PastGamesVM>()), statsVM_(std::make_unique<statsViewModel>()),
      ads_(std::make_unique<ViewController2>()), authModel_(std::make_unique<AuthViewModel>()),
      mailLinks_(std::make_unique<MailLinks>()) {
    // Registered in the constructor, so the singletons are in place before QML can ask for them.
    AuthViewModel::setInstance(authModel_.get());
    MailLinks::setInstance(mailLinks_.get());
}

AppScene::~AppScene() {
    // Cleared in the destructor body, which runs before the members are destroyed, so no singleton
    // lookup can hand out a deleted object.
    MailLinks::setInstance(nullptr);
    AuthViewModel::setInstance(nullptr);
}

QObject* AppScene::show(QQmlApplicationEngine& engine) {
    // Imports are also searched under the qrc:/ resources.
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.setInitialProperties({
        {QStringLiteral("gameVM"), QVariant::fromValue<QObject*>(gameVM_.get())},
        {QStringLiteral("leaderboardVM"), QVariant::fromValue<QObject*>(leaderboardVM_.get())},
        {QStringLiteral("gamesVM"), QVariant::fromValue<QObject*>(gamesVM_.get())},
        {QStringLiteral("statsVM"), QVariant::fromValue<QObject*>(statsVM_.get())},
        {QStringLiteral("ads"), QVariant::fromValue<QObject*>(ads_.get())},
    });
    // Counting the roots before and after the load tells whether this load added a window, even
    // when the engine already holds roots; the new window is the last root.
    const int before = int(engine.rootObjects().size());
    engine.load(QUrl(QStringLiteral("qrc:/Lexaro/Main.qml")));
    if (engine.rootObjects().size() <= before)
        return nullptr;
    QObject* window = engine.rootObjects().constLast();
    Theme::applyDarkPalette(qobject_cast<QQuickWindow*>(window));
    return window;
}
