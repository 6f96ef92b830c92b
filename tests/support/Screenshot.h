#pragma once
// For the screenshot executables: loads a scene file into a view, shows it, and after `delayMs`
// (time for reads, fonts, icons and layers) saves the window to `output` and prints its name.
// Returns the process status: 0 when the PNG was written.

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <cstdio>

namespace lexaro::test {

inline int showAndGrab(QQuickView& view, const QString& sceneFile, const QVariantMap& properties,
                       const QString& output, int delayMs) {
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setInitialProperties(properties);
    view.setSource(QUrl::fromLocalFile(sceneFile));
    if (view.status() != QQuickView::Ready) {
        for (const auto& error : view.errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        return 1;
    }
    view.show();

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
