#pragma once
// Hands work from any thread to the main thread's event loop. Work posted after close() is
// dropped, and so is work still queued when close() runs, so a service can shut down while
// worker threads are still finishing.

#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

// The receiver of the posted calls. The work itself waits in a queue of its own, under a standard
// mutex, and each post only asks the event loop to run the next item: the hand-over between the
// posting thread and the main thread then goes through a lock that ThreadSanitizer sees, where a
// functor handed to Qt's event queue would pass through Qt's own, uninstrumented locking.
class MainThreadContext : public QObject {
    Q_OBJECT
public:
    void push(std::function<void()> work);
    Q_INVOKABLE void runNext();

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
};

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
    MainThreadContext* context_ = nullptr;
};

} // namespace platform
