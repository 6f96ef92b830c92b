#pragma once
// The app's constants, read from the options file: ad unit ids, links and the contact address.

#include <QString>

namespace platform {

struct AppConstants {
    QString bannerAdUnitId;
    QString rewardedAdUnitId;
    QString webSite;
    QString pastLeaderboardsLink;
    QString storeLink;
    QString contactEmail;
};

} // namespace platform
