#pragma once
// Installs every fake into platform::services() for the lifetime of one object, and captures the
// app's debug lines. Create it first in a test (or in init()), before the objects under test.
//
//   TestServices env;                           // a fresh store, functions, auth, clock, ...
//   env.auth.setCurrentUser(AuthUser{"u1"});
//   env.store.setDocument("users/u1", {...});
//   ... exercise the code under test ...
//   QTRY_VERIFY(env.log.contains("Document data was empty."));
//
// The previous services and log sink come back when it is destroyed. services().ads is left as
// it was.

#include "platform/AppConstants.h"
#include "platform/Preferences.h"
#include "platform/ShareSheet.h"
#include "tests/support/FakeAuthService.h"
#include "tests/support/FakeDocumentStore.h"
#include "tests/support/FakeFunctions.h"
#include "tests/support/FakeGeoIpLookup.h"
#include "tests/support/FakeUrlOpener.h"
#include "tests/support/ManualScheduler.h"

#include "platform/Services.h"

#include <QStringList>

namespace lexaro::test {

class TestServices {
public:
    explicit TestServices(QDateTime start = ManualScheduler::defaultStart());
    ~TestServices();
    TestServices(const TestServices&) = delete;
    TestServices& operator=(const TestServices&) = delete;

    ManualScheduler scheduler;
    FakeDocumentStore store;
    FakeFunctions functions;
    FakeAuthService auth;
    FakeGeoIpLookup geoIp;
    platform::ShareSheet shareSheet;
    FakeUrlOpener urlOpener;
    platform::Preferences preferences{true};
    platform::AppConstants constants;
    QStringList log; // every platform::debugLog line, in order

private:
    platform::Services previous_;
};

} // namespace lexaro::test
