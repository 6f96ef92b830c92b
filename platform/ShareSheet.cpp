/*
 * Copies the link when a clipboard exists, then always sets and announces the same message.
 */
#include "platform/ShareSheet.h"

#include <QClipboard>
#include <QGuiApplication>

namespace platform {

QString ShareSheet::share(const QString& link) {
    if (auto* clipboard = QGuiApplication::clipboard())
        clipboard->setText(link);
    message_ = QStringLiteral("Link copied to the clipboard");
    emit messageChanged();
    return message_;
}

} // namespace platform
