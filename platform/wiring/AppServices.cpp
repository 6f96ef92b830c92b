/*
 * Builds and tears down the app's services. start() either opens a network connection, when the
 * options name a host, or starts the embedded game host, then takes the scheduler and preferences
 * from the overrides or owns its own, and creates auth, store and functions adapters of the
 * matching kind plus the geo-IP lookup, share sheet and URL opener. install() publishes them as
 * raw pointers in the process-wide services() table; the destructor withdraws them and stops the
 * adapters before the host.
 */
#include "platform/wiring/AppServices.h"

#include "backend/Host.h"
#include "platform/GeoIpLookup.h"
#include "platform/HostStatus.h"
#include "platform/MainThread.h"
#include "platform/Preferences.h"
#include "platform/QtScheduler.h"
#include "platform/Services.h"
#include "platform/ShareSheet.h"
#include "platform/UrlOpener.h"
#include "platform/local/HostLog.h"
#include "platform/local/LocalAuthService.h"
#include "platform/local/LocalDocumentStore.h"
#include "platform/local/LocalFunctions.h"
#include "platform/net/NetAuthService.h"
#include "platform/net/NetConnection.h"
#include "platform/net/NetDocumentStore.h"
#include "platform/net/NetFunctions.h"

namespace platform {

bool AppServices::startHost(AppServices& app, const Options& options, const Overrides& overrides,
                            QString* error) {
    backend::HostOptions host;
    host.dataDir = overrides.inMemory ? std::string() : options.dataDir.toStdString();
    host.wordListPath = options.wordListPath.toStdString();
    host.wordNetDir = options.wordNetDir.toStdString();
    host.scrypt = backend::ScryptCost{options.scrypt.n, options.scrypt.r, options.scrypt.p};
    host.sessionIdleDays = options.sessionIdleDays;
    host.schedule = overrides.schedule;
    host.seed = overrides.seed;
    host.log = hostLogSink();
    backend::Clock* clock = overrides.clock;
    // Without an override the system clock is created and owned here; ownClock_ is declared before
    // host_, so it is destroyed after the host that reads it.
    if (!clock) {
        app.ownClock_ = std::make_unique<backend::SystemClock>();
        clock = app.ownClock_.get();
    }
    std::string failure;
    app.host_ = backend::Host::start(host, *clock, &failure);
    if (!app.host_) {
        *error = QStringLiteral("cannot start the game host: %1").arg(QString::fromStdString(failure));
        return false;
    }
    return true;
}

std::unique_ptr<AppServices> AppServices::start(const Options& options, QString* error,
                                                const Overrides& overrides) {
    std::unique_ptr<AppServices> app(new AppServices);
    app->options_ = options;

    std::shared_ptr<NetConnection> connection;
    // A named host takes precedence; the embedded host is then never started, host_ stays null and
    // host() must not be called.
    if (!options.host.isEmpty()) {
        QString reason;
        connection = NetConnection::open(options.host, options.hostCaFile, &reason);
        if (!connection) {
            *error = QStringLiteral("cannot use the game host: %1").arg(reason);
            // The partly built object is destroyed on return; install() has not run, so its
            // destructor leaves services() alone.
            return nullptr;
        }
    } else if (!startHost(*app, options, overrides, error)) {
        return nullptr;
    }

    app->scheduler_ = overrides.scheduler;
    if (!app->scheduler_) {
        app->ownScheduler_ = std::make_unique<QtScheduler>();
        app->scheduler_ = app->ownScheduler_.get();
    }
    app->preferences_ = overrides.preferences;
    if (!app->preferences_) {
        app->ownPreferences_ = std::make_unique<Preferences>();
        app->preferences_ = app->ownPreferences_.get();
    }
    if (connection) {
        // All three network adapters share the one connection through the shared pointer.
        app->auth_ = std::make_unique<NetAuthService>(connection, *app->preferences_);
        app->store_ = std::make_unique<NetDocumentStore>(connection);
        app->functions_ = std::make_unique<NetFunctions>(connection);
        HostStatus::instance().setHost(options.host);
        // The watch is shared with the reachability callback, which forwards each state through
        // the poster instead of setting HostStatus directly.
        app->connectionWatch_ = std::make_shared<MainThreadPoster>();
        connection->watchReachability([poster = app->connectionWatch_](bool reachable) {
            poster->post([reachable] { HostStatus::instance().setConnected(reachable); });
        });
    } else {
        // LocalFunctions is given the auth service, so auth_ must already exist here.
        app->auth_ = std::make_unique<LocalAuthService>(app->host_->accounts(), *app->preferences_);
        app->store_ = std::make_unique<LocalDocumentStore>(app->host_->store());
        app->functions_ = std::make_unique<LocalFunctions>(app->host_->functions(), *app->auth_);
    }
    app->geoIp_ = std::make_unique<HttpGeoIpLookup>(QUrl(options.geoIpUrl));
    app->shareSheet_ = std::make_unique<ShareSheet>();
    app->urlOpener_ = std::make_unique<DesktopUrlOpener>();
    return app;
}

// Only pointers are published and ownership stays here, so this object must outlive every use of
// services(); services().ads keeps its value.
void AppServices::install() {
    Services& s = services();
    s.store = store_.get();
    s.functions = functions_.get();
    s.auth = auth_.get();
    s.scheduler = scheduler_;
    s.preferences = preferences_;
    s.geoIp = geoIp_.get();
    s.shareSheet = shareSheet_.get();
    s.urlOpener = urlOpener_.get();
    s.constants = &options_.constants;
    // Tells the destructor that the services() fields are its own to clear.
    installed_ = true;
}

AppServices::~AppServices() {
    // The clock stays installed, untouched, until the stores and functions below have stopped
    // their threads, which still read it (records made off the main thread take their default
    // times from it): the rest of what install() set is cleared field by field.
    if (installed_) {
        Services& s = services();
        s.store = nullptr;
        s.functions = nullptr;
        s.auth = nullptr;
        s.preferences = nullptr;
        s.geoIp = nullptr;
        s.shareSheet = nullptr;
        s.urlOpener = nullptr;
        s.constants = nullptr;
    }
    // Only the network wiring creates the watch; it is closed before HostStatus returns to no
    // host, connected and no sign-in problem.
    if (connectionWatch_) {
        connectionWatch_->close();
        HostStatus::instance().setHost({});
        HostStatus::instance().setConnected(true);
        HostStatus::instance().setSignInProblem({});
    }
    // The services hand work to the host's threads and stores: they go before the host.
    functions_.reset();
    store_.reset();
    auth_.reset();
    // The scheduler is withdrawn only after the services that may use it are gone; an owned
    // scheduler is destroyed later with the members.
    if (installed_)
        services().scheduler = nullptr;
    // host_ is null with a network host. The host is stopped here; the object itself is destroyed
    // later with the members, still before ownClock_.
    if (host_)
        host_->stop();
}

} // namespace platform
