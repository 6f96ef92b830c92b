#pragma once
// A browser that opens nothing: it records the links handed to it.

#include "platform/UrlOpener.h"

#include <QList>
#include <QUrl>

namespace lexaro::test {

class FakeUrlOpener final : public platform::UrlOpener {
public:
    bool open(const QUrl& url) override {
        if (!platform::isWebLink(url))
            return false;
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

} // namespace lexaro::test
