#include "app/AppScene.h"
#include "app/MailLinks.h"
#include "app/Theme.h"
#include "app/WindowPlacement.h"
#include "backend/DataDirectory.h"
#include "platform/LinkChannel.h"
#include "platform/Options.h"
#include "platform/Preferences.h"
#include "platform/Services.h"
#include "platform/local/LocalAdService.h"
#include "platform/net/NetConnection.h"
#include "platform/wiring/AppServices.h"

#include <QApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QSettings>
#include <QWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <vector>

Q_IMPORT_QML_PLUGIN(LexaroPlugin)

namespace {

// Every start-up failure: one line on standard error, exit code 2.
constexpr int kStartupFailure = 2;

int fail(const QString& reason) {
    std::fprintf(stderr, "lexaro: %s\n", qPrintable(reason));
    return kStartupFailure;
}

// Qt's messages while the application opens its display are held back: a display that cannot be
// opened ends the start with one line and exit code 2, where Qt would print several and abort.
struct OpeningDisplay {
    struct Message {
        QtMsgType type;
        QByteArray category;
        QString text;
    };
    static inline std::vector<Message> held;
    static inline QtMessageHandler previous = nullptr;

    static void hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type == QtFatalMsg) {
            const auto problem =
                std::find_if(held.begin(), held.end(), [](const Message& m) { return m.type != QtDebugMsg; });
            std::fprintf(
                stderr, "lexaro: the window cannot be shown: %s\n",
                qPrintable((problem != held.end() ? problem->text : text.section(QLatin1Char('\n'), 0, 0))
                               .trimmed()));
            std::fflush(stderr);
            std::_Exit(kStartupFailure);
        }
        held.push_back({type, QByteArray(context.category), text});
    }
    OpeningDisplay() { previous = qInstallMessageHandler(hold); }
    ~OpeningDisplay() {
        qInstallMessageHandler(previous);
        for (const Message& m : held) {
            const QMessageLogContext context(nullptr, 0, nullptr, m.category.constData());
            if (previous)
                previous(m.type, context, m.text);
        }
        held.clear();
    }
};

std::unique_ptr<QCoreApplication> makeApplication(bool headless, int& argc, char** argv) {
    if (headless)
        return std::make_unique<QCoreApplication>(argc, argv);
    const OpeningDisplay opening;
    return std::make_unique<QApplication>(argc, argv);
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
    if (std::any_of(argv + 1, argv + argc, [](const char* a) { return std::strcmp(a, "--version") == 0; })) {
        std::printf("%s\n", qPrintable(platform::NetConnection::versionLine(QStringLiteral("lexaro"))));
        return 0;
    }
    // The repair and the help run without a display; the app's Qt Charts' QML types need a QApplication.
    const bool headless = std::any_of(argv + 1, argv + argc, [](const char* a) {
        return std::strcmp(a, "--repair-store") == 0 || std::strcmp(a, "--help") == 0 ||
               std::strcmp(a, "-h") == 0;
    });
    const std::unique_ptr<QCoreApplication> app = makeApplication(headless, argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Lexaro"));
    QCoreApplication::setApplicationName(QStringLiteral("lexaro"));
    if (!headless) {
        QApplication::setPalette(Theme::darkPalette());
        QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/resources/lexaro.svg")));
        // Matches the window to the launcher that scripts/run.sh installs.
        QGuiApplication::setDesktopFileName(QStringLiteral("lexaro"));
    }
    const QString help = platform::helpFromArguments(QCoreApplication::arguments());
    if (!help.isEmpty()) {
        std::fputs(qPrintable(help), stdout);
        return 0;
    }

    QString error;
    const auto options = platform::loadOptionsFromArguments(QCoreApplication::arguments(), &error);
    if (!options)
        return fail(error);
    if (options->repairStore)
        return repairStore(*options);
    // A second start hands its mail link, or only itself, to the copy already running with these
    // settings (or this embedded host's data), which comes forward; with none running, this copy
    // starts and opens the link.
    const QString link = platform::openLinkFromArguments(QCoreApplication::arguments());
    const QStringList linkServers = platform::linkServerNames(
        QSettings().fileName(), options->host.isEmpty() ? options->dataDir : QString());
    const auto stillWaiting = [] {
        std::fprintf(stderr, "lexaro: waiting for the copy of Lexaro already running to answer\n");
    };
    for (const QString& server : linkServers) {
        if (platform::forwardLink(server, link, stillWaiting))
            return 0;
    }
    auto services = platform::AppServices::start(*options, &error);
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
    auto links = std::make_unique<platform::LinkReceiver>();
    if (auto* shown = qobject_cast<QWindow*>(window)) {
        WindowPlacement::restore(*shown, *platform::services().preferences);
        QObject::connect(links.get(), &platform::LinkReceiver::broughtForward, shown, [shown] {
            shown->setWindowStates(shown->windowStates() & ~Qt::WindowMinimized);
            shown->raise();
            shown->requestActivate();
        });
    }
    QObject::connect(links.get(), &platform::LinkReceiver::linkReceived, &scene.mailLinks(),
                     [&](const QString& url) { scene.mailLinks().open(url); });
    bool reachable = true;
    for (const QString& server : linkServers)
        reachable = links->listen(server) && reachable;
    if (!reachable)
        std::fprintf(stderr, "lexaro: mail links cannot reach this copy\n");
    if (!link.isEmpty())
        scene.mailLinks().open(link);
    const int status = QApplication::exec();
    platform::services().ads = nullptr;
    // The window is gone. What is left to do is to stop the services and the host, which saves the
    // preferences and the data and unlocks the data directory; no event is handled after it. Taking
    // the QML engine and the scene apart frees only memory, in up to 1.7 s that the player would
    // wait for the process to end, so the process ends without it. The link sockets go first: a
    // start from now on starts a copy of its own.
    links.reset();
    services.reset();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
