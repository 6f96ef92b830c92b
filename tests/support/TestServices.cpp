/*
 * Points every platform service at a member fake and sends debug lines into `log` while the object
 * lives; the services table found on entry is saved so the destructor can restore it.
 */
#include "tests/support/TestServices.h"

#include "platform/Log.h"

namespace lexaro::test {

// previous_ is taken from platform::services() in the initializer list, before the body below
// overwrites its pointers.
TestServices::TestServices(QDateTime start) : scheduler(std::move(start)), previous_(platform::services()) {
    constants.bannerAdUnitId = QStringLiteral("test-banner");
    constants.rewardedAdUnitId = QStringLiteral("test-rewarded");
    constants.webSite = QStringLiteral("https://lexaro.example");
    constants.pastLeaderboardsLink = QStringLiteral("https://lexaro.example/leaderboards");
    constants.storeLink = QStringLiteral("https://lexaro.example/app");
    constants.contactEmail = QStringLiteral("support@lexaro.example");

    auto& s = platform::services();
    s.store = &store;
    s.functions = &functions;
    s.auth = &auth;
    s.scheduler = &scheduler;
    s.preferences = &preferences;
    s.geoIp = &geoIp;
    s.shareSheet = &shareSheet;
    s.urlOpener = &urlOpener;
    s.constants = &constants;
    platform::setDebugLogSink([this](const QString& line) { log.append(line); });
}

TestServices::~TestServices() {
    // The sink goes first because its lambda captures `this` and would otherwise append to a
    // destroyed log.
    platform::setDebugLogSink(nullptr);
    platform::services() = previous_;
}

} // namespace lexaro::test
