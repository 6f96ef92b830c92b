/*
 * Only valid http or https links that have a host reach the browser; the scheme is compared
 * case-insensitively.
 */
#include "platform/UrlOpener.h"

#include <QDesktopServices>

namespace platform {

bool isWebLink(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
           !url.host().isEmpty();
}

bool DesktopUrlOpener::open(const QUrl& url) {
    return isWebLink(url) && QDesktopServices::openUrl(url);
}

} // namespace platform
