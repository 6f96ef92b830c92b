/*
 * Gives screens the configured past-leaderboards link and opens web links through the installed
 * URL opener.
 */
#include "platform/ui/Browser.h"

#include "platform/AppConstants.h"
#include "platform/Services.h"
#include "platform/UrlOpener.h"

#include <QUrl>

namespace platform {

QString Browser::pastLeaderboardsLink() {
    const AppConstants* constants = services().constants;
    return constants ? constants->pastLeaderboardsLink : QString();
}

bool Browser::open(const QString& link) {
    UrlOpener* opener = services().urlOpener;
    const QUrl url(link, QUrl::StrictMode);
    // With no opener installed, the link is never checked or opened.
    return opener && isWebLink(url) && opener->open(url);
}

} // namespace platform
