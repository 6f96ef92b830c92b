/*
 * Drives the screenshot executables. settle() keeps handling events until the window's object and
 * item tree shows nothing still loading and the services owe nothing. It then needs a drawn frame
 * and a second quiet check before it returns. grab() saves one PNG that way, and grabScenes()
 * repeats this for each scene through the window's QML show function. ScreenshotApp pins the
 * environment before QApplication exists and registers the TestEnv singleton. It also gives each
 * loaded file fresh view models before its QML runs.
 */
#include "tests/support/WindowGrab.h"

#include "app/Theme.h"
#include "tests/support/FakeDocumentStore.h"
#include "tests/support/TestMain.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QSet>
#include <QTest>
#include <cstdio>

namespace lexaro::test {

namespace {

void printErrors(const QList<QQmlError>& errors) {
    for (const auto& error : errors)
        std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
}

// The status Image, BorderImage, AnimatedImage and Loader share for "not there yet".
constexpr int kLoadingStatus = 2;

// Walks up the superclass chain so types derived from the QML ComponentLoader also match; only the
// prefix is compared because QML-defined types carry a generated suffix.
bool isComponentLoader(const QObject* object) {
    for (const QMetaObject* type = object->metaObject(); type; type = type->superClass()) {
        if (QLatin1String(type->className()).startsWith(QLatin1String("ComponentLoader_QMLTYPE")))
            return true;
    }
    return false;
}

// Why `object` is not in its final state yet; empty when it is.
QString stillLoading(const QObject* object) {
    const QString name =
        QLatin1String(object->metaObject()->className()) + QLatin1Char(' ') + object->objectName();
    // Ready, Null and Error all count as done; only the loading status holds the grab back.
    if ((object->inherits("QQuickImageBase") || object->inherits("QQuickLoader")) &&
        object->property("status").toInt() == kLoadingStatus)
        return name + QStringLiteral(" is loading");
    if (object->inherits("QQuickStackView") && object->property("busy").toBool())
        return name + QStringLiteral(" is in a transition");
    // visible and opened disagree only while the popup's enter or exit transition runs.
    if (object->inherits("QQuickPopup") &&
        object->property("visible").toBool() != object->property("opened").toBool())
        return name + QStringLiteral(" is opening or closing");
    // Only an active loader that has a component but no item yet is waited for; without a
    // sourceComponent no item will ever come.
    if (isComponentLoader(object) && object->property("active").toBool() &&
        object->property("sourceComponent").value<QObject*>() && !object->property("item").value<QObject*>())
        return name + QStringLiteral(" has not made its item");
    return {};
}

// The first reason found under `object`, through its children and its child items (an item shown
// by a stack or a popup need not be a child object of what shows it).
QString stillLoadingUnder(QObject* object, QSet<QObject*>& seen) {
    // Stops an object reached both as a child object and as a child item from being visited twice.
    if (seen.contains(object))
        return {};
    seen.insert(object);
    if (QString why = stillLoading(object); !why.isEmpty())
        return why;
    for (QObject* child : object->children()) {
        if (QString why = stillLoadingUnder(child, seen); !why.isEmpty())
            return why;
    }
    if (auto* item = qobject_cast<QQuickItem*>(object)) {
        for (QQuickItem* child : item->childItems()) {
            if (QString why = stillLoadingUnder(child, seen); !why.isEmpty())
                return why;
        }
    }
    return {};
}

// True only if the window swaps a frame after update() before the deadline; the connection is
// dropped either way so a later frame cannot write to the dead local.
bool drawFrame(QQuickWindow* window, const QDeadlineTimer& deadline) {
    bool swapped = false;
    const auto connection =
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&swapped] { swapped = true; });
    window->update();
    const bool drawn = QTest::qWaitFor([&swapped] { return swapped; }, int(deadline.remainingTime()));
    QObject::disconnect(connection);
    return drawn;
}

} // namespace

bool settle(QQuickWindow* window, const PendingCount& pending, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    QString why;
    const auto quiet = [&] {
        QSet<QObject*> seen;
        why = stillLoadingUnder(window, seen);
        // pending is asked only when nothing is loading and only if one was given; an empty
        // PendingCount owes nothing. For example, pending() returning 3 gives "3 results of the
        // services are pending".
        if (const int owed = why.isEmpty() && pending ? pending() : 0; owed > 0)
            why = QStringLiteral("%1 results of the services are pending").arg(owed);
        return why.isEmpty();
    };
    // Quiet on both sides of a frame: the frame's polish and layout started nothing new.
    while (QTest::qWaitFor(quiet, int(deadline.remainingTime()))) {
        if (!drawFrame(window, deadline)) {
            why = QStringLiteral("no frame was drawn");
            break;
        }
        // If the frame's polish or layout started something new, this check fails and the loop
        // waits again within the same deadline.
        if (quiet())
            return true;
    }
    // why holds the last reason found, so the message names what was still unsettled at the
    // timeout.
    std::fprintf(stderr, "the window did not settle within %d ms: %s\n", timeoutMs, qPrintable(why));
    return false;
}

QString firstArgument(const QString& fallback) {
    const QStringList args = QCoreApplication::arguments();
    // "prog out.png" gives out.png; no argument, or "prog --platform x", gives the fallback.
    return args.size() > 1 && !args.at(1).startsWith(QLatin1String("--")) ? args.at(1) : fallback;
}

int grab(QQuickWindow* window, const QString& output, const PendingCount& pending) {
    if (!settle(window, pending))
        return 1;
    if (!window->grabWindow().save(output)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        return 1;
    }
    std::printf("%s\n", qPrintable(output));
    return 0;
}

int grabScenes(QQuickWindow* window, const QString& dir, const QStringList& scenes,
               const PendingCount& pending, const std::function<void(const QString& scene)>& beforeGrab) {
    QDir().mkpath(dir);
    int status = 0;
    for (const QString& scene : scenes) {
        // The window's root must declare a QML function show taking one argument; without
        // beforeGrab, grab's own settle is the only wait.
        QMetaObject::invokeMethod(window, "show", Q_ARG(QVariant, scene));
        if (beforeGrab) {
            // A failed settle marks the run as failed but still runs the hook and tries the grab.
            if (!settle(window, pending))
                status = 1;
            beforeGrab(scene);
        }
        // Once any scene fails, status stays 1, and later scenes are still grabbed.
        if (grab(window, dir + "/" + scene + ".png", pending) != 0)
            status = 1;
    }
    return status;
}

// pinned_ is declared before app_, so this runs before QApplication is built and reads
// QT_QPA_PLATFORM.
ScreenshotApp::Pinned::Pinned() {
    pinTestEnvironment();
}

ScreenshotApp::ScreenshotApp(int& argc, char** argv) : app_(argc, argv) {
    QApplication::setPalette(Theme::darkPalette());
    TestEnv::registerForQml(&env_);
}

bool ScreenshotApp::show(QQuickView& view, const QString& file, const QVariantMap& initialProperties) {
    // startFile comes before setSource so the QML binds to the new view models from its first
    // evaluation.
    env_.startFile(view.engine());
    if (!initialProperties.isEmpty())
        view.setInitialProperties(initialProperties);
    view.setSource(QUrl::fromLocalFile(file));
    if (view.status() != QQuickView::Ready) {
        printErrors(view.errors());
        return false;
    }
    Theme::applyDarkPalette(&view);
    view.show();
    return true;
}

PendingCount ScreenshotApp::storeDeliveries() {
    // The store is looked up through env_ on every call, so the count follows services replaced by
    // reset().
    return [this] { return env_.services().store.pendingDeliveryCount(); };
}

QQuickWindow* ScreenshotApp::load(QQmlApplicationEngine& engine, const QString& file) {
    env_.startFile(&engine);
    engine.load(QUrl::fromLocalFile(file)); // the engine prints what fails
    if (engine.rootObjects().isEmpty())
        return nullptr;
    // Only the first root object is used; a root that is not a window gives nullptr.
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (window)
        Theme::applyDarkPalette(window);
    return window;
}

} // namespace lexaro::test
