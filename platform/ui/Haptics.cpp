/*
 * Keeps one shared Haptics object whose impact calls append their style name to a list and signal
 * the change; clear() empties it, so tests can check which impacts a screen caused.
 */
#include "platform/ui/Haptics.h"

#include <QJSEngine>

namespace platform {

Haptics* Haptics::instance() {
    static Haptics* const haptics = new Haptics; // lives until the process ends
    return haptics;
}

Haptics* Haptics::create(QQmlEngine*, QJSEngine*) {
    Haptics* haptics = instance();
    // CppOwnership stops a QML engine from deleting the shared instance when that engine goes
    // away.
    QJSEngine::setObjectOwnership(haptics, QJSEngine::CppOwnership);
    return haptics;
}

void Haptics::light() {
    record(QStringLiteral("light"));
}
void Haptics::medium() {
    record(QStringLiteral("medium"));
}
void Haptics::heavy() {
    record(QStringLiteral("heavy"));
}

void Haptics::clear() {
    // An already empty list returns early, so a repeated clear() emits no change signal.
    if (impacts_.isEmpty())
        return;
    impacts_.clear();
    emit impactsChanged();
}

void Haptics::record(const QString& style) {
    impacts_.append(style);
    emit impactsChanged();
}

} // namespace platform
