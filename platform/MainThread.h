#pragma once
// Hands work from any thread to the main thread's event loop. Work posted after close() is
// dropped, and so is work still queued when close() runs, so a service can shut down while
// worker threads are still finishing.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

class MainThreadPoster {
public:
    // Call on the main thread.
    MainThreadPoster();
    ~MainThreadPoster();
    MainThreadPoster(const MainThreadPoster&) = delete;
    MainThreadPoster& operator=(const MainThreadPoster&) = delete;

    // Any thread: runs `work` later on the main thread, never inside this call.
    void post(std::function<void()> work);
    // Main thread: drops queued and later work.
    void close();

private:
    std::mutex mutex_;
    QObject* context_ = nullptr;
};

} // namespace platform
