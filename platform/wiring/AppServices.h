#pragma once
// The app's wiring: the embedded game host, or the network adapters when the options name a host,
// and the services the app reaches through platform::services(). main() creates one; end-to-end tests create
// one on a virtual clock with a manual scheduler and in-memory data.

#include "platform/Options.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace backend {
class Clock;
class Host;
} // namespace backend

namespace platform {

class DocumentStore;
class CallableFunctions;
class AuthService;
class Scheduler;
class Preferences;
class GeoIpLookup;
class ShareSheet;
class UrlOpener;
class MainThreadPoster;

class AppServices {
public:
    struct Overrides {
        backend::Clock* clock = nullptr;    // the host's clock; nullptr: the system clock
        Scheduler* scheduler = nullptr;     // the app's scheduler; nullptr: QTimer and the system clock
        Preferences* preferences = nullptr; // nullptr: QSettings
        bool inMemory = false;              // keep nothing on disk, whatever options.dataDir says
        bool schedule = true;               // run the host's game schedule on its own thread
        uint64_t seed = 0;                  // the host's randomness; 0 draws from the system
    };

    // Starts the embedded host (or connects to options.host) and creates the services; nullptr
    // with a one-line reason in *error.
    // Overridden objects must outlive the result. Call on the main thread.
    [[nodiscard]] static std::unique_ptr<AppServices> start(const Options& options, QString* error,
                                                            const Overrides& overrides);
    [[nodiscard]] static std::unique_ptr<AppServices> start(const Options& options, QString* error) {
        return start(options, error, Overrides{});
    }
    // Uninstalls what it installed, then stops the services before the host.
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    // Puts every service into platform::services(); services().ads is left as it is.
    void install();

    // The embedded host; there is none with a network host.
    [[nodiscard]] backend::Host& host() { return *host_; }
    [[nodiscard]] const Options& options() const { return options_; }
    [[nodiscard]] DocumentStore& store() { return *store_; }
    [[nodiscard]] CallableFunctions& functions() { return *functions_; }
    [[nodiscard]] AuthService& auth() { return *auth_; }
    [[nodiscard]] Scheduler& scheduler() { return *scheduler_; }
    [[nodiscard]] Preferences& preferences() { return *preferences_; }
    [[nodiscard]] GeoIpLookup& geoIp() { return *geoIp_; }
    [[nodiscard]] ShareSheet& shareSheet() { return *shareSheet_; }

private:
    AppServices() = default;
    static bool startHost(AppServices& app, const Options& options, const Overrides& overrides,
                          QString* error);

    Options options_;
    // Destroyed in reverse order: the services before the host, the host before its clock.
    std::unique_ptr<backend::Clock> ownClock_;
    std::unique_ptr<backend::Host> host_;
    std::unique_ptr<Scheduler> ownScheduler_;
    std::unique_ptr<Preferences> ownPreferences_;
    Scheduler* scheduler_ = nullptr;
    Preferences* preferences_ = nullptr;
    std::unique_ptr<AuthService> auth_;
    std::unique_ptr<DocumentStore> store_;
    std::unique_ptr<CallableFunctions> functions_;
    std::unique_ptr<GeoIpLookup> geoIp_;
    std::unique_ptr<ShareSheet> shareSheet_;
    std::unique_ptr<UrlOpener> urlOpener_;
    // Hands the network host's connection state changes to HostStatus.
    std::shared_ptr<MainThreadPoster> connectionWatch_;
    bool installed_ = false;
};

} // namespace platform
