#include "app/AppScene.h"
#include "app/MailLinks.h"
#include "platform/AppServices.h"
#include "platform/LinkChannel.h"
#include "platform/LocalAdService.h"
#include "platform/Options.h"
#include "platform/Services.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(LexaroPlugin)

namespace {
int fail(const QString& reason, int code) {
    std::fprintf(stderr, "lexaro: %s\n", qPrintable(reason));
    return code;
}
} // namespace

int main(int argc, char* argv[]) {
    // Qt Charts' QML types need a QApplication.
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Lexaro"));
    QApplication::setApplicationName(QStringLiteral("lexaro"));

    QString error;
    const auto options = platform::loadOptionsFromArguments(QApplication::arguments(), &error);
    if (!options)
        return fail(error, 2);
    // A mail link goes to the copy that holds this data directory; with none running, this copy
    // starts and opens it.
    const QString link = platform::openLinkFromArguments(QApplication::arguments());
    const QString linkServer = platform::linkServerName(options->dataDir);
    if (!link.isEmpty() && platform::forwardLink(linkServer, link))
        return 0;
    const auto services = platform::AppServices::start(*options, &error);
    if (!services)
        return fail(error, 1);
    services->install();
    // Started without waiting; nothing later waits for it either.
    platform::LocalAdService adService;
    platform::services().ads = &adService;
    adService.start();

    AppScene scene;
    // Destroyed before the scene, whose objects the window shows.
    QQmlApplicationEngine engine;
    QObject* window = scene.show(engine);
    if (!window)
        return 1;
    platform::LinkReceiver links;
    QObject::connect(&links, &platform::LinkReceiver::linkReceived, &scene.mailLinks(), [&](const QString& url) {
        if (auto* shown = qobject_cast<QWindow*>(window)) {
            shown->raise();
            shown->requestActivate();
        }
        scene.mailLinks().open(url);
    });
    if (!links.listen(linkServer))
        std::fprintf(stderr, "lexaro: mail links cannot reach this copy\n");
    if (!link.isEmpty())
        scene.mailLinks().open(link);
    const int status = QApplication::exec();
    platform::services().ads = nullptr;
    return status;
}
