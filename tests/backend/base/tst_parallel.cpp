// The host's parallel loop: every item once, on the calling thread and a lasting pool, however the
// batches nest or overlap.

#include "backend/base/Parallel.h"

#include <QTest>

#include <pthread.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

using backend::parallelFor;
using backend::setBatchThreads;

class TestParallel : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { setBatchThreads(0); }

    // Each item runs exactly once, whatever the count, grain and threads.
    void everyItemOnce_data() {
        QTest::addColumn<size_t>("count");
        QTest::addColumn<size_t>("grain");
        QTest::addColumn<size_t>("threads");
        QTest::newRow("none") << size_t(0) << size_t(1) << size_t(4);
        QTest::newRow("one item") << size_t(1) << size_t(1) << size_t(4);
        QTest::newRow("grain of zero") << size_t(50) << size_t(0) << size_t(4);
        QTest::newRow("ragged last grain") << size_t(1000) << size_t(7) << size_t(4);
        QTest::newRow("one grain") << size_t(1000) << size_t(1000) << size_t(4);
        QTest::newRow("more threads than the pool") << size_t(500) << size_t(1) << size_t(16);
        QTest::newRow("calling thread alone") << size_t(500) << size_t(3) << size_t(1);
    }
    void everyItemOnce() {
        QFETCH(size_t, count);
        QFETCH(size_t, grain);
        QFETCH(size_t, threads);
        setBatchThreads(threads);
        std::vector<std::atomic<int>> runs(count);
        parallelFor(count, grain, [&](size_t i) { ++runs[i]; });
        for (size_t i = 0; i < count; ++i)
            QCOMPARE(runs[i].load(), 1);
    }

    // Batches inside batches, and batches from many threads at once, all end with every item done.
    void nestedAndConcurrentBatchesEnd() {
        setBatchThreads(4);
        std::atomic<size_t> items{0};
        auto outer = [&] {
            parallelFor(8, 1, [&](size_t) { parallelFor(100, 1, [&](size_t) { ++items; }); });
        };
        std::vector<std::thread> callers;
        callers.reserve(6);
        for (int c = 0; c < 6; ++c)
            callers.emplace_back(outer);
        outer();
        for (auto& c : callers)
            c.join();
        QCOMPARE(items.load(), size_t(7 * 8 * 100));
    }

    // Helpers are the pool's named threads, the same ones from batch to batch.
    void helpersAreALastingPool() {
        setBatchThreads(4);
        std::mutex mutex;
        std::set<std::string> names;
        std::set<std::thread::id> helpers;
        const auto caller = std::this_thread::get_id();
        for (int round = 0; round < 20; ++round) {
            std::atomic<bool> helped{false};
            parallelFor(4, 1, [&](size_t) {
                if (std::this_thread::get_id() != caller) {
                    char name[16] = {};
                    pthread_getname_np(pthread_self(), name, sizeof name);
                    std::lock_guard lock(mutex);
                    names.insert(name);
                    helpers.insert(std::this_thread::get_id());
                    helped = true;
                }
                // Held until a helper has joined in, so that one surely does.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (!helped && std::chrono::steady_clock::now() < until)
                    std::this_thread::yield();
            });
            QVERIFY(helped);
        }
        for (const auto& name : names)
            QVERIFY2(QString::fromStdString(name).startsWith("lx-parallel-"), name.c_str());
        // The pool's three threads: four to a batch, the caller included.
        QVERIFY(helpers.size() <= 3);
    }
};

QTEST_GUILESS_MAIN(TestParallel)
#include "tst_parallel.moc"
