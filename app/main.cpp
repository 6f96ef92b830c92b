#include "app/AppScene.h"
#include "app/MailLinks.h"
#include "app/Theme.h"
#include "backend/DataDirectory.h"
#include "platform/AppServices.h"
#include "platform/LinkChannel.h"
#include "platform/LocalAdService.h"
#include "platform/Options.h"
#include "platform/Services.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

Q_IMPORT_QML_PLUGIN(LexaroPlugin)

namespace {

// Every start-up failure: one line on standard error, exit code 2.
constexpr int kStartupFailure = 2;

int fail(const QString& reason) {
    std::fprintf(stderr, "lexaro: %s\n", qPrintable(reason));
    return kStartupFailure;
}

int repairStore(const platform::Options& options) {
    std::string error;
    const auto report = backend::repairDataDirectory(options.dataDir.toStdString(), &error);
    if (!report)
        return fail(QString::fromStdString(error));
    std::fputs(report->c_str(), stdout);
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    // The data directory, its database and the settings are the player's alone from their first byte.
    umask(077);
    // The repair runs without a display; the app's Qt Charts' QML types need a QApplication.
    const bool repairing = std::any_of(argv + 1, argv + argc,
                                       [](const char* a) { return std::strcmp(a, "--repair-store") == 0; });
    const std::unique_ptr<QCoreApplication> app = repairing ? std::make_unique<QCoreApplication>(argc, argv)
                                                            : std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Lexaro"));
    QCoreApplication::setApplicationName(QStringLiteral("lexaro"));
    if (!repairing)
        QApplication::setPalette(Theme::darkPalette());

    QString error;
    const auto options = platform::loadOptionsFromArguments(QCoreApplication::arguments(), &error);
    if (!options)
        return fail(error);
    if (options->repairStore)
        return repairStore(*options);
    // A mail link goes to the copy that holds this data directory; with none running, this copy
    // starts and opens it.
    const QString link = platform::openLinkFromArguments(QCoreApplication::arguments());
    const QString linkServer = platform::linkServerName(options->dataDir);
    if (!link.isEmpty() && platform::forwardLink(linkServer, link))
        return 0;
    const auto services = platform::AppServices::start(*options, &error);
    if (!services)
        return fail(error);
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
        return fail(QStringLiteral("the main window could not be loaded"));
    platform::LinkReceiver links;
    QObject::connect(&links, &platform::LinkReceiver::linkReceived, &scene.mailLinks(),
                     [&](const QString& url) {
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
