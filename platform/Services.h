#pragma once
// The platform services the app's code reaches. main() installs the real ones; test mains
// install the fakes of tests/support. All are used on the main thread only.

namespace platform {

class DocumentStore;
class CallableFunctions;
class AuthService;
class Scheduler;
class Preferences;
class GeoIpLookup;
class ShareSheet;
class UrlOpener;
class AdService;
struct AppConstants;

struct Services {
    DocumentStore* store = nullptr;
    CallableFunctions* functions = nullptr;
    AuthService* auth = nullptr;
    Scheduler* scheduler = nullptr;
    Preferences* preferences = nullptr;
    GeoIpLookup* geoIp = nullptr;
    ShareSheet* shareSheet = nullptr;
    UrlOpener* urlOpener = nullptr;
    AdService* ads = nullptr;
    const AppConstants* constants = nullptr;
};

// The installed services; every pointer is null until installed.
Services& services();

} // namespace platform
