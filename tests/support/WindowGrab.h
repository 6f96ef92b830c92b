#pragma once
// For the screenshot executables:
//
//   ScreenshotApp shots(argc, argv);      // pinned environment, QApplication, dark palette, TestEnv
//   QQuickView view;
//   if (!shots.show(view, file, {{"screen", name}}))
//       return 1;                          // the QML errors are printed
//   return grabAfter(view, shots.firstArgument("board.png"), 800);
//
// or, for a Window whose show(name) function sets up one scene at a time:
//
//   QQuickWindow* window = shots.load(engine, file);
//   return grabScenes(window, shots.firstArgument("."), {"signIn", ...}, 500);

#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QQuickView>
#include <QQuickWindow>
#include <QStringList>
#include <QVariantMap>
#include <functional>

class QQmlApplicationEngine;

namespace lexaro::test {

// Handles events for `ms`: time for reads, fonts, icons and layers.
void settle(int ms);

// The first command-line argument unless it is an option, else `fallback`.
[[nodiscard]] QString firstArgument(const QString& fallback);

// After `delayMs` saves the shown view's window to `output`, prints its name and ends the event
// loop. Returns the process status: 0 when the PNG was written.
int grabAfter(QQuickView& view, const QString& output, int delayMs);

// Calls the window's QML function show(name) for each scene, lets it settle for `settleMs`, runs
// `beforeGrab` and saves the window to `dir`/<scene>.png (the folder is made). Returns the process
// status: 0 when every PNG was written.
int grabScenes(QQuickWindow* window, const QString& dir, const QStringList& scenes, int settleMs,
               const std::function<void(const QString& scene)>& beforeGrab = {});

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

private:
    struct Pinned {
        Pinned();
    };
    Pinned pinned_; // before the application
    QApplication app_;
    TestEnv env_;
};

} // namespace lexaro::test
