#pragma once
// Opening a web page in the desktop's browser, behind one seam so that tests never start one.

#include <QUrl>

namespace platform {

// An absolute http or https link with a host: the only kind handed to the browser.
[[nodiscard]] bool isWebLink(const QUrl& url);

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Hands a web link to the browser; false, and nothing opened, for any other link.
    virtual bool open(const QUrl& url) = 0;
};

// The desktop's default browser, through QDesktopServices.
class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override;
};

} // namespace platform
