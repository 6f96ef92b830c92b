// The turns that bound how many bytes of large listener messages are written at once.

#include "net/server/WriteTurns.h"

#include <QTest>

#include <memory>
#include <vector>

using net::WriteTurns;
using namespace std::chrono_literals;

namespace {

struct Writer final : WriteTurns::Waiter {
    bool takes = true;
    std::vector<uint64_t> turns;
    bool resume(uint64_t ticket) override {
        if (takes)
            turns.push_back(ticket);
        return takes;
    }
};

} // namespace

class TestWriteTurns : public QObject {
    Q_OBJECT

private slots:
    // Writes go together while the budget holds them; the others wait and start in the order they
    // came, a small one not before a large one that came first.
    void writesShareTheBudgetInOrder() {
        WriteTurns turns(100, 10s);
        auto a = std::make_shared<Writer>(), b = std::make_shared<Writer>();
        auto large = std::make_shared<Writer>(), small = std::make_shared<Writer>();
        const uint64_t ta = turns.enter(50, a);
        const uint64_t tb = turns.enter(30, b);
        QVERIFY(ta != 0 && tb != 0 && ta != tb);
        QCOMPARE(turns.enter(60, large), uint64_t(0));
        QCOMPARE(turns.enter(10, small), uint64_t(0)); // would fit, but comes after
        turns.leave(tb);
        QVERIFY(large->turns.empty() && small->turns.empty());
        turns.leave(ta);
        QCOMPARE(large->turns.size(), size_t(1));
        QCOMPARE(small->turns.size(), size_t(1));
        turns.leave(large->turns[0]);
        turns.leave(small->turns[0]);
        // The whole budget is free again, and no more.
        QVERIFY(turns.enter(100, a) != 0);
        QCOMPARE(turns.enter(1, b), uint64_t(0));
    }

    // A write larger than the whole budget goes alone.
    void aWriteOverTheBudgetGoesAlone() {
        WriteTurns turns(100, 10s);
        auto huge = std::make_shared<Writer>(), other = std::make_shared<Writer>();
        const uint64_t held = turns.enter(250, huge);
        QVERIFY(held != 0);
        QCOMPARE(turns.enter(1, other), uint64_t(0));
        turns.leave(held);
        QCOMPARE(other->turns.size(), size_t(1));
        QCOMPARE(turns.enter(250, huge), uint64_t(0));
    }

    // A waiter that is gone, or has finished meanwhile, passes its turn to the next.
    void aTurnSkipsWhoNoLongerWaits() {
        WriteTurns turns(10, 10s);
        auto holder = std::make_shared<Writer>();
        auto gone = std::make_shared<Writer>(), finished = std::make_shared<Writer>();
        auto next = std::make_shared<Writer>();
        const uint64_t held = turns.enter(10, holder);
        QCOMPARE(turns.enter(10, gone), uint64_t(0));
        QCOMPARE(turns.enter(10, finished), uint64_t(0));
        QCOMPARE(turns.enter(10, next), uint64_t(0));
        gone.reset();
        finished->takes = false;
        turns.leave(held);
        QCOMPARE(next->turns.size(), size_t(1));
        turns.leave(next->turns[0]);
        QVERIFY(turns.enter(10, holder) != 0);
    }

    // A writer that keeps its place past the turn (a client that does not read) loses it to the
    // next; its late leaving gives back nothing it no longer holds.
    void aPlaceHeldPastTheTurnIsGivenOn() {
        WriteTurns turns(10, 2s);
        const auto t0 = WriteTurns::Clock::now();
        auto stuck = std::make_shared<Writer>(), waiting = std::make_shared<Writer>();
        const uint64_t held = turns.enter(10, stuck, t0);
        QCOMPARE(turns.enter(10, waiting), uint64_t(0));
        turns.expire(t0 + 1s);
        QVERIFY(waiting->turns.empty());
        turns.expire(t0 + 2s);
        QCOMPARE(waiting->turns.size(), size_t(1));
        turns.leave(held);
        auto third = std::make_shared<Writer>();
        QCOMPARE(turns.enter(10, third), uint64_t(0));
        turns.leave(waiting->turns[0]);
        QCOMPARE(third->turns.size(), size_t(1));
    }
};

QTEST_GUILESS_MAIN(TestWriteTurns)
#include "tst_writeturns.moc"
