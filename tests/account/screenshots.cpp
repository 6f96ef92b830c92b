// Renders the account screens to PNG files for a look:
//   xvfb-run -a build/tests/account/account_screenshots OUTPUT_DIR
// One file per scene of Shots.qml, named after it.

#include "app/AuthViewModel.h"
#include "live/LexaroVM.h"
#include "postgame/PastGamesVM.h"
#include "stats/statsViewModel.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestServices.h"
#include "tests/support/WindowGrab.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTest>
#include <cstdio>

// Renders each named scene of Shots.qml to a PNG once a signed-in player has been brought up
// through fake services. The fake auth user and its users/u1 document are put in place first. The
// view models are then created and the auth listener started. The program waits for the user and
// for the record's username before any QML loads. The engine then gets the three view models as
// initial properties, and grabScenes writes the files while watching the store's pending
// deliveries; the result is its status, or 1 when setup fails.
Q_IMPORT_QML_PLUGIN(LexaroPlugin)

int main(int argc, char** argv) {
    QApplication app(argc, argv);

    lexaro::test::TestServices env;
    // Both the user and its users/u1 document exist before any view model is made, so the listener
    // started below finds them at once.
    env.auth.setCurrentUser(platform::AuthUser{"u1", "ann@example.com", false, false});
    env.store.setDocument(
        "users/u1",
        docs::Map{{"username", "QuietOtter"}, {"uid", "u1"}, {"country", "fr"}, {"autoplay", true}});
    AuthViewModel authModel;
    // Registered as the shared instance for the whole run; it is cleared before returning because
    // authModel is a local of main and dies with it.
    AuthViewModel::setInstance(&authModel);
    authModel.listenAuthState();
    LexaroVM gameVM;
    PastGamesVM gamesVM;
    statsViewModel statsVM;
    // qWaitFor runs the event loop while it polls, so queued auth callbacks get delivered; after
    // 30000 ms the run fails with 1 instead of rendering screens without a player.
    if (!QTest::qWaitFor([&] { return authModel.hasUser(); }, 30000)) {
        std::fprintf(stderr, "no signed-in player after 30 s\n");
        return 1;
    }
    // Asked for only once a user exists; the wait below takes an empty username as the record not
    // yet read.
    gameVM.getUserData();
    if (!QTest::qWaitFor([&] { return !gameVM.modelRef().user.username.isEmpty(); }, 30000)) {
        std::fprintf(stderr, "the player's record did not arrive within 30 s\n");
        return 1;
    }
    std::printf("player: %s\n", qPrintable(gameVM.modelRef().user.username));

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    // Set before load, so the root object is created with the three view models already in place.
    engine.setInitialProperties({{"gameVM", QVariant::fromValue<QObject*>(&gameVM)},
                                 {"gamesVM", QVariant::fromValue<QObject*>(&gamesVM)},
                                 {"statsVM", QVariant::fromValue<QObject*>(&statsVM)}});
    engine.load(QUrl::fromLocalFile(QStringLiteral(ACCOUNT_QML_DIR "/Shots.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());

    const QStringList scenes{
        "signUp",         "signUpErrors",  "signIn",      "signInBusy",        "signInErrors",
        "changePassword", "logInSheet",    "settings",    "settingsAnonymous", "changeUsername",
        "logOut",         "logOutConfirm", "editProfile", "newPassword",       "iconLabelBox"};
    // The output directory is the first command-line argument, with "." as its default; the lambda
    // lets grabScenes read how many store deliveries are still pending.
    const int status = lexaro::test::grabScenes(window, lexaro::test::firstArgument(QStringLiteral(".")),
                                                scenes, [&env] { return env.store.pendingDeliveryCount(); });
    AuthViewModel::setInstance(nullptr);
    return status;
}
