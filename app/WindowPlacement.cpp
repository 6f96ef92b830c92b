/*
 * Places the app window at start and saves its place at quit: restore reads the saved rectangle
 * from the preferences, picks a screen, and applies initialGeometry, which fits a size to that
 * screen and keeps the window on it. The saved rectangle is written back only when the application
 * is about to quit.
 */
#include "app/WindowPlacement.h"

#include "platform/Preferences.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace WindowPlacement {

namespace {
const QString kGeometryKey = QStringLiteral("window/geometry");
} // namespace

QRect initialGeometry(const QRect& saved, const QRect& available, const QSize& minimum) {
    QSize size;
    if (saved.isValid()) {
        size = saved.size();
    } else {
        // First run: the phone shape keeps its proportions at the screen's free height, e.g. 700
        // free pixels give a height of 700 and a width of lround(390 × 700 / 844) = 323.
        const int height = std::min(kPhoneSize.height(), available.height());
        size = QSize(int(std::lround(double(kPhoneSize.width()) * height / kPhoneSize.height())), height);
    }
    // The minimum wins over the screen, so a window may end up larger than `available`.
    size = size.boundedTo(available.size()).expandedTo(minimum);
    QRect placed(QPoint(), size);
    if (saved.isValid())
        placed.moveTopLeft(saved.topLeft());
    else
        placed.moveCenter(available.center());
    // Kept on the screen, its top-left corner first when it is larger than the screen.
    placed.moveLeft(
        std::max(available.left(), std::min(placed.left(), available.right() + 1 - size.width())));
    placed.moveTop(std::max(available.top(), std::min(placed.top(), available.bottom() + 1 - size.height())));
    return placed;
}

void restore(QWindow& window, platform::Preferences& preferences) {
    // A missing key reads as an invalid QRect, which takes the first-run path.
    const QRect saved = preferences.value(kGeometryKey).toRect();
    // The screen the window was last on, while it is still attached.
    const QScreen* screen = saved.isValid() ? QGuiApplication::screenAt(saved.center()) : nullptr;
    if (!screen)
        screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(), kPhoneSize);
    window.setGeometry(initialGeometry(saved, available, window.minimumSize()));
    // The window is the connection's context, so the save is dropped if the window goes first;
    // `preferences` must still be alive at quit.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &window,
                     [&window, &preferences] { preferences.setValue(kGeometryKey, window.geometry()); });
}

} // namespace WindowPlacement
