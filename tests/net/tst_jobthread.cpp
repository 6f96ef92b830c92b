// The thread that runs jobs posted from gRPC's threads, torn down as a server is.

#include "net/server/JobThread.h"

#include <QtTest>

#include <future>
#include <memory>
#include <thread>

using net::JobThread;

class TestJobThread : public QObject {
    Q_OBJECT

private slots:
    // The owner destroys the thread as soon as the posted job has run, while the poster may still be
    // inside post(): nothing of the destroyed object may be touched after the job could run. The
    // tsan preset (scripts/check-sanitizers.sh tsan) reports a wrong order on the first iterations.
    void destroyedRightAfterItsJobRan() {
        for (int i = 0; i < 2000; ++i) {
            auto jobs = std::make_unique<JobThread>();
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
        JobThread jobs;
        for (int i = 0; i < 100; ++i)
            jobs.post([&order, i] { order.push_back(i); });
        jobs.stop();
        jobs.post([&order] { order.push_back(-1); });
        QCOMPARE(order.size(), size_t(100));
        for (int i = 0; i < 100; ++i)
            QCOMPARE(order[size_t(i)], i);
    }
};

QTEST_GUILESS_MAIN(TestJobThread)
#include "tst_jobthread.moc"
