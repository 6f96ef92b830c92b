#pragma once
// For the screenshot executables:
//
//   ScreenshotApp shots(argc, argv);      // pinned environment, QApplication, dark palette, TestEnv
//   QQuickView view;
//   if (!shots.show(view, file, {{"screen", name}}))
//       return 1;                          // the QML errors are printed
//   return grab(&view, firstArgument("board.png"), shots.storeDeliveries());
//
// or, for a Window whose show(name) function sets up one scene at a time:
//
//   QQuickWindow* window = shots.load(engine, file);
//   return grabScenes(window, firstArgument("."), {"signIn", ...}, shots.storeDeliveries());
//
// Each grab waits for the window to settle rather than for a time, so a slow machine shows the
// same screen as a fast one.

#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QQuickView>
#include <QQuickWindow>
#include <QStringList>
#include <QVariantMap>
#include <functional>

class QQmlApplicationEngine;

namespace lexaro::test {

// How many results the test's services still owe the app (asked each time: a scene may replace
// the services).
using PendingCount = std::function<int()>;

// Handles events until nothing in `window` is still loading or moving into place (images, loaders,
// a navigation stack's transition, a popup opening or closing) and `pending` owes nothing, across a
// frame drawn after that. Prints what is still loading and returns false after `timeoutMs`.
[[nodiscard]] bool settle(QQuickWindow* window, const PendingCount& pending = {}, int timeoutMs = 30000);

// The first command-line argument unless it is an option, else `fallback`.
[[nodiscard]] QString firstArgument(const QString& fallback);

// Once the window has settled, saves it to `output` and prints its name. Returns the process
// status: 0 when the PNG was written.
int grab(QQuickWindow* window, const QString& output, const PendingCount& pending);

// Calls the window's QML function show(name) for each scene, lets it settle, runs `beforeGrab`
// (which may change the scene; the window settles again after it) and saves the window to
// `dir`/<scene>.png (the folder is made). Returns the process status: 0 when every PNG was written.
int grabScenes(QQuickWindow* window, const QString& dir, const QStringList& scenes,
               const PendingCount& pending, const std::function<void(const QString& scene)>& beforeGrab = {});

// Pins the test environment, then starts a QApplication (Qt Charts' QML types need one) in the
// app's dark palette with the TestEnv singleton registered for QML.
class ScreenshotApp {
public:
    ScreenshotApp(int& argc, char** argv);

    // Loads `file` into `view` over fresh view models and shows it in the dark palette; prints the
    // QML errors and returns false when it does not load.
    [[nodiscard]] bool show(QQuickView& view, const QString& file, const QVariantMap& initialProperties = {});
    // Loads `file`, whose root is a window, over fresh view models in the dark palette; returns
    // nullptr when it does not load (the engine prints why).
    [[nodiscard]] QQuickWindow* load(QQmlApplicationEngine& engine, const QString& file);

    [[nodiscard]] TestEnv& env() { return env_; }
    // The store deliveries of whichever services the environment holds at the time.
    [[nodiscard]] PendingCount storeDeliveries();

private:
    struct Pinned {
        Pinned();
    };
    Pinned pinned_; // before the application
    QApplication app_;
    TestEnv env_;
};

} // namespace lexaro::test
