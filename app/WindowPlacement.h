#pragma once
// Where the app's window opens and what it remembers: the last run's place and size, kept in the
// preferences when the app quits; on a first run, the phone layout's shape scaled to fit the
// screen's free height, centred on it.

#include <QRect>
#include <QSize>

class QWindow;

namespace platform {
class Preferences;
}

namespace WindowPlacement {

// The phone layout the screens are drawn for.
inline constexpr QSize kPhoneSize{390, 844};

// The window's geometry for this start: `saved` (empty when none) moved and shrunk to lie within
// `available`, or the phone shape fitted to `available`; never below `minimum`.
[[nodiscard]] QRect initialGeometry(const QRect& saved, const QRect& available, const QSize& minimum);

// Gives `window` its initial geometry on its screen and stores its geometry in `preferences` when
// the application is about to quit.
void restore(QWindow& window, platform::Preferences& preferences);

} // namespace WindowPlacement
