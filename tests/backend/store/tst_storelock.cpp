#include "backend/store/WriterFirstMutex.h"

#include <QTest>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

using backend::storeimpl::WriterFirstMutex;

namespace {

// Whether a reader coming now would have to wait.
bool readerWouldWait(WriterFirstMutex& lock) {
    if (!lock.try_lock_shared())
        return true;
    lock.unlock_shared();
    return false;
}

} // namespace

// The store's data lock, which every read and commit takes.
class TestStoreLock : public QObject {
    Q_OBJECT

private slots:
    // A commit waiting for the readers inside gets in before readers that come after it, so that
    // readers coming one after another cannot keep it out.
    void waitingWriterGoesBeforeLaterReaders() {
        WriterFirstMutex lock;
        std::mutex noted;
        std::vector<std::string> order;
        auto note = [&](const char* who) {
            std::lock_guard guard(noted);
            order.emplace_back(who);
        };
        lock.lock_shared();
        std::thread writer([&] {
            lock.lock();
            note("writer");
            lock.unlock();
        });
        QTRY_VERIFY(readerWouldWait(lock));
        std::thread reader([&] {
            lock.lock_shared();
            note("reader");
            lock.unlock_shared();
        });
        QVERIFY(!lock.try_lock());
        lock.unlock_shared();
        writer.join();
        reader.join();
        QCOMPARE(order, (std::vector<std::string>{"writer", "reader"}));
        QVERIFY(!readerWouldWait(lock));
    }
};

QTEST_GUILESS_MAIN(TestStoreLock)
#include "tst_storelock.moc"
