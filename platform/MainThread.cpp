/*
 * A MainThreadPoster owns a MainThreadContext that lives on the application's thread. Each post
 * adds one item to the context's queue and queues one runNext call, so the items run one at a time
 * in the order posted. close swaps the context out under the poster's lock, so any later post
 * finds null and returns.
 */
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QThread>

namespace platform {

void MainThreadContext::push(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
}

void MainThreadContext::runNext() {
    std::function<void()> work;
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty())
            return;
        work = std::move(queue_.front());
        queue_.pop_front();
    }
    // The work runs outside the lock, so it may itself post more work without deadlocking on the
    // context's mutex.
    work();
}

MainThreadPoster::MainThreadPoster() : context_(new MainThreadContext) {
    // Without a QCoreApplication the context stays on the constructing thread.
    if (auto* app = QCoreApplication::instance())
        context_->moveToThread(app->thread());
}

MainThreadPoster::~MainThreadPoster() {
    close();
}

void MainThreadPoster::post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    if (!context_)
        return;
    context_->push(std::move(work));
    // Holding mutex_ over both push and invoke stops close from deleting the context between them.
    QMetaObject::invokeMethod(context_, "runNext", Qt::QueuedConnection);
}

void MainThreadPoster::close() {
    MainThreadContext* context = nullptr;
    {
        std::lock_guard lock(mutex_);
        std::swap(context, context_);
    }
    // Deleting the receiver discards the calls still queued for it, and the work waiting with them.
    delete context;
}

} // namespace platform
