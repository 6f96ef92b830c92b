#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QThread>

namespace platform {

MainThreadPoster::MainThreadPoster() : context_(new QObject) {
    if (auto* app = QCoreApplication::instance())
        context_->moveToThread(app->thread());
}

MainThreadPoster::~MainThreadPoster() {
    close();
}

void MainThreadPoster::post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    if (context_)
        QMetaObject::invokeMethod(context_, std::move(work), Qt::QueuedConnection);
}

void MainThreadPoster::close() {
    QObject* context = nullptr;
    {
        std::lock_guard lock(mutex_);
        std::swap(context, context_);
    }
    // Deleting the receiver discards the calls still queued for it.
    delete context;
}

} // namespace platform
