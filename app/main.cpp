#include "app/AppScene.h"
#include "app/Theme.h"
#include "platform/AppServices.h"
#include "platform/LocalAdService.h"
#include "platform/Options.h"
#include "platform/Services.h"

#include <QApplication>
#include <QQmlApplicationEngine>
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
    QApplication::setPalette(Theme::darkPalette());

    QString error;
    const auto options = platform::loadOptionsFromArguments(QApplication::arguments(), &error);
    if (!options)
        return fail(error, 2);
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
    if (!scene.show(engine))
        return 1;
    const int status = QApplication::exec();
    platform::services().ads = nullptr;
    return status;
}
