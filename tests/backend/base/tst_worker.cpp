// The host's worker threads: order, stopping while others post, teardown right after a job ran,
// bounds and names.

#include "backend/base/Worker.h"

#include <QTest>

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <memory>
#include <set>
#include <thread>

using backend::AtStop;
using backend::BasicWorker;
using backend::Worker;

namespace {

std::string threadName() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

} // namespace

class TestWorker : public QObject {
    Q_OBJECT

private slots:
    // The owner destroys the worker as soon as the posted job has run, while the poster may still be
    // inside post(): nothing of the destroyed object may be touched after the job could run. The
    // tsan preset (scripts/check-sanitizers.sh tsan) reports a wrong order on the first iterations.
    void destroyedRightAfterItsJobRan_data() {
        QTest::addColumn<size_t>("threads");
        QTest::newRow("one thread") << size_t(1);
        QTest::newRow("pool") << size_t(3);
    }
    void destroyedRightAfterItsJobRan() {
        QFETCH(size_t, threads);
        for (int i = 0; i < 1000; ++i) {
            auto jobs = std::make_unique<Worker>("lx-test", threads);
            std::promise<void> ran;
            std::thread poster([&] { jobs->post([&] { ran.set_value(); }); });
            ran.get_future().wait();
            jobs.reset();
            poster.join();
        }
    }

    // Stopping runs what was posted before it, in order, and nothing after it.
    void stopRunsWhatCameBefore() {
        std::vector<int> order;
        Worker jobs("lx-test");
        for (int i = 0; i < 100; ++i)
            jobs.post([&order, i] { order.push_back(i); });
        jobs.stop();
        QCOMPARE(jobs.post([&order] { order.push_back(-1); }), Worker::Posted::Stopped);
        QCOMPARE(order.size(), size_t(100));
        for (int i = 0; i < 100; ++i)
            QCOMPARE(order[size_t(i)], i);
    }

    // Posters racing a stop: every job a post accepted runs exactly once (or, dropping, at most once,
    // and never after stop() returned), every refused one never.
    void stopWhilePosting_data() {
        QTest::addColumn<size_t>("threads");
        QTest::addColumn<AtStop>("atStop");
        QTest::newRow("one thread, run queued") << size_t(1) << AtStop::RunQueued;
        QTest::newRow("pool, run queued") << size_t(3) << AtStop::RunQueued;
        QTest::newRow("one thread, drop queued") << size_t(1) << AtStop::DropQueued;
        QTest::newRow("pool, drop queued") << size_t(3) << AtStop::DropQueued;
    }
    void stopWhilePosting() {
        QFETCH(size_t, threads);
        QFETCH(AtStop, atStop);
        for (int round = 0; round < 20; ++round) {
            std::atomic<int> ran{0};
            std::atomic<int> accepted{0};
            std::atomic<bool> stopped{false};
            std::atomic<bool> ranAfterStop{false};
            Worker jobs("lx-test", threads, atStop);
            std::vector<std::thread> posters;
            posters.reserve(4);
            for (int p = 0; p < 4; ++p)
                posters.emplace_back([&] {
                    for (int i = 0; i < 2000; ++i) {
                        const auto posted = jobs.post([&] {
                            if (stopped)
                                ranAfterStop = true;
                            ++ran;
                        });
                        if (posted == Worker::Posted::Queued)
                            ++accepted;
                    }
                });
            std::this_thread::yield();
            jobs.stop();
            stopped = true;
            for (auto& p : posters)
                p.join();
            QVERIFY(!ranAfterStop);
            if (atStop == AtStop::RunQueued)
                QCOMPARE(ran.load(), accepted.load());
            else
                QVERIFY(ran.load() <= accepted.load());
        }
    }

    // Dropping lets the running job end and never starts the waiting ones.
    void dropLetsTheRunningJobEnd() {
        std::promise<void> started;
        std::promise<void> release;
        std::atomic<int> ran{0};
        Worker jobs("lx-test", 1, AtStop::DropQueued);
        jobs.post([&] {
            started.set_value();
            release.get_future().wait();
            ++ran;
        });
        started.get_future().wait();
        for (int i = 0; i < 5; ++i)
            jobs.post([&] { ran += 100; });
        std::thread stopper([&] { jobs.stop(); });
        while (jobs.post([] {}) != Worker::Posted::Stopped)
            std::this_thread::yield();
        release.set_value();
        stopper.join();
        QCOMPARE(ran.load(), 1);
    }

    // One thread gets every item waiting at once, in order; past the bound a post is refused before
    // its item is made.
    void oneThreadTakesTheWaitingAsOneBatch() {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::vector<std::vector<int>> batches;
        BasicWorker<int> worker("lx-test", [&](std::vector<int>& batch) {
            if (batch.front() == 0)
                released.wait();
            batches.push_back(batch);
        });
        QCOMPARE(worker.post(0), BasicWorker<int>::Posted::Queued);
        QTRY_COMPARE_WITH_TIMEOUT(worker.waiting(), size_t(0), 10000);
        for (int i = 1; i <= 3; ++i)
            QCOMPARE(worker.post(i, 3), BasicWorker<int>::Posted::Queued);
        bool made = false;
        QCOMPARE(worker.postMade(
                     [&] {
                         made = true;
                         return 4;
                     },
                     3),
                 BasicWorker<int>::Posted::Full);
        QVERIFY(!made);
        release.set_value();
        worker.stop();
        QCOMPARE(batches, (std::vector<std::vector<int>>{{0}, {1, 2, 3}}));
    }

    // The threads carry their names as the system lists them, cut to its 15 bytes; a pool's are
    // numbered.
    void threadsAreNamed_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<size_t>("threads");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one thread") << "lx-finish" << size_t(1) << QStringList{"lx-finish"};
        QTest::newRow("long name") << "lx-a-very-long-name" << size_t(1) << QStringList{"lx-a-very-long-"};
        QTest::newRow("pool") << "lx-hash" << size_t(2) << QStringList{"lx-hash-1", "lx-hash-2"};
    }
    void threadsAreNamed() {
        QFETCH(QString, name);
        QFETCH(size_t, threads);
        QFETCH(QStringList, expected);
        std::mutex mutex;
        std::set<std::string> seen;
        std::promise<void> allHere;
        std::shared_future<void> together = allHere.get_future().share();
        std::atomic<size_t> arrived{0};
        Worker jobs(name.toStdString(), threads);
        for (size_t i = 0; i < threads; ++i)
            jobs.post([&] {
                {
                    std::lock_guard lock(mutex);
                    seen.insert(threadName());
                }
                // Each job holds its thread until all have one, so that every thread takes one.
                if (++arrived == threads)
                    allHere.set_value();
                together.wait();
            });
        jobs.stop();
        QStringList names;
        for (const auto& n : seen)
            names << QString::fromStdString(n);
        QCOMPARE(names, expected);
    }

    // A pool whose queue never drains (a steady flood) gives back the places it has handed out:
    // one thread is held, the other's every item posts the next before it ends, so one always waits.
    void poolQueueThatNeverDrainsStaysSmall() {
        constexpr int kItems = 20000;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::promise<void> done;
        std::atomic<size_t> mostPlaces{0};
        std::atomic<bool> refused{false};
        std::unique_ptr<BasicWorker<int>> worker;
        worker = std::make_unique<BasicWorker<int>>(
            "lx-test",
            [&](std::vector<int>& batch) {
                const int item = batch.front();
                if (item == 0) {
                    released.wait();
                    return;
                }
                mostPlaces = std::max(mostPlaces.load(), worker->places());
                if (item + 2 <= kItems && worker->post(item + 2) != BasicWorker<int>::Posted::Queued)
                    refused = true;
                if (item == kItems)
                    done.set_value();
            },
            2);
        for (int i = 0; i <= 2; ++i)
            QCOMPARE(worker->post(i), BasicWorker<int>::Posted::Queued);
        done.get_future().wait();
        release.set_value();
        worker->stop();
        QVERIFY(!refused);
        QVERIFY2(mostPlaces < 200, qPrintable(QString::number(mostPlaces)));
    }

    // A worker destroyed from its own thread stops the process with a line that names it, rather
    // than leave the thread running on freed memory.
    void destroyedFromItsOwnThreadSaysSo() {
        int err[2];
        QCOMPARE(pipe(err), 0);
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            dup2(err[1], STDERR_FILENO);
            // The abort ends the child at once: Qt Test's crash handler, which the child inherits,
            // would first attach a debugger for a stack trace, and that can take many minutes in a
            // sanitizer build on a loaded machine.
            signal(SIGABRT, SIG_DFL);
            auto* jobs = new Worker("lx-self");
            jobs->post([jobs] { delete jobs; });
            for (;;)
                pause();
        }
        close(err[1]);
        std::string said;
        char buffer[256];
        for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;)
            said.append(buffer, size_t(n));
        close(err[0]);
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), SIGABRT);
        QVERIFY2(said.find("lx-self was destroyed from one of its own threads") != std::string::npos,
                 said.c_str());
    }

    // A periodic job ticks until the worker stops, and the stop does not wait for its period.
    void everyTicksUntilStopped() {
        std::atomic<int> ticks{0};
        {
            Worker jobs("lx-test");
            jobs.every(std::chrono::milliseconds(1), [&] { ++ticks; });
            QTRY_VERIFY_WITH_TIMEOUT(ticks >= 3, 10000);
        }
        auto jobs = std::make_unique<Worker>("lx-test");
        jobs->every(std::chrono::hours(1), [&] { ++ticks; });
        QTRY_COMPARE_WITH_TIMEOUT(jobs->waiting(), size_t(0), 10000);
        const auto before = std::chrono::steady_clock::now();
        jobs.reset();
        QVERIFY(std::chrono::steady_clock::now() - before < std::chrono::minutes(1));
    }
};

QTEST_GUILESS_MAIN(TestWorker)
#include "tst_worker.moc"
