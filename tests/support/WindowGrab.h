#pragma once
// For the screenshot executables: after `delayMs` (time for reads, fonts, icons and layers) saves
// the shown view's window to `output`, prints its name and ends the event loop. Returns the
// process status: 0 when the PNG was written.

#include <QCoreApplication>
#include <QQuickView>
#include <QTimer>
#include <cstdio>

namespace lexaro::test {

inline int grabAfter(QQuickView& view, const QString& output, int delayMs) {
    int status = 1;
    QTimer::singleShot(delayMs, QCoreApplication::instance(), [&] {
        if (view.grabWindow().save(output)) {
            std::printf("%s\n", qPrintable(output));
            status = 0;
        }
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    return status;
}

} // namespace lexaro::test
