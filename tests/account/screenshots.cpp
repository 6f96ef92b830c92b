// Renders the account screens to PNG files for a look:
//   xvfb-run -a build/tests/account/account_screenshots OUTPUT_DIR
// One file per scene of Shots.qml, named after it.

#include "app/AuthViewModel.h"
#include "live/LexaroVM.h"
#include "postgame/PastGamesVM.h"
#include "stats/statsViewModel.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestServices.h"

#include <QDir>
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <cstdio>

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
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);

    lexaro::test::TestServices env;
    env.auth.setCurrentUser(platform::AuthUser{"u1", "ann@example.com", false, false});
    env.store.setDocument(
        "users/u1",
        docs::Map{{"username", "QuietOtter"}, {"uid", "u1"}, {"country", "fr"}, {"autoplay", true}});
    AuthViewModel authModel;
    AuthViewModel::setInstance(&authModel);
    authModel.listenAuthState();
    LexaroVM gameVM;
    PastGamesVM gamesVM;
    statsViewModel statsVM;
    settle(100);
    gameVM.getUserData();
    settle(300);
    std::printf("player: %s\n", qPrintable(gameVM.modelRef().user.username));

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.setInitialProperties({{"gameVM", QVariant::fromValue<QObject*>(&gameVM)},
                                 {"gamesVM", QVariant::fromValue<QObject*>(&gamesVM)},
                                 {"statsVM", QVariant::fromValue<QObject*>(&statsVM)}});
    engine.load(QUrl::fromLocalFile(QStringLiteral(ACCOUNT_QML_DIR "/Shots.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());

    const QStringList scenes{"signUp",         "signUpErrors", "signIn",        "signInBusy",
                             "changePassword", "logInSheet",   "settings",      "settingsAnonymous",
                             "changeUsername", "logOut",       "logOutConfirm", "editProfile",
                             "newPassword",    "iconLabelBox"};
    for (const QString& scene : scenes) {
        QMetaObject::invokeMethod(window, "show", Q_ARG(QVariant, scene));
        settle(500);
        window->grabWindow().save(out + "/" + scene + ".png");
    }
    AuthViewModel::setInstance(nullptr);
    return 0;
}
