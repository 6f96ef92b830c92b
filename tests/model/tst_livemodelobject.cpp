// QML reads LexaroVM's model through LiveModel: one change signal per field and turn of the event
// loop, none for a field that ends the turn as it began it, and reads that are always current.

#include "live/LexaroVM.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestServices.h"

#include <QSignalSpy>

class TestLiveModelObject : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { LexaroVM::resetModuleStateForTests(); }

    // Writes through the view model's own setters, all in one turn of the event loop.
    void notifiesOncePerTurn_data() {
        QTest::addColumn<QStringList>("optedIn");
        QTest::addColumn<QList<bool>>("moveToPostGameStats");
        QTest::addColumn<int>("optedInSignals");
        QTest::addColumn<int>("moveSignals");

        QTest::newRow("three writes of one field")
            << QStringList{"a", "b", "loading"} << QList<bool>{} << 1 << 0;
        QTest::newRow("the value it already has") << QStringList{"true"} << QList<bool>{} << 0 << 0;
        QTest::newRow("there and back") << QStringList{"false", "true"} << QList<bool>{true, false} << 0 << 0;
        QTest::newRow("two fields, once each") << QStringList{"false"} << QList<bool>{true} << 1 << 1;
    }
    void notifiesOncePerTurn() {
        QFETCH(QStringList, optedIn);
        QFETCH(QList<bool>, moveToPostGameStats);
        QFETCH(int, optedInSignals);
        QFETCH(int, moveSignals);

        lexaro::test::TestServices env;
        LexaroVM vm;
        LiveModel* live = vm.liveModel();
        QSignalSpy optedInSpy(live, &LiveModel::optedInChanged);
        QSignalSpy moveSpy(live, &LiveModel::moveToPostGameStatsChanged);
        QSignalSpy scoreSpy(live, &LiveModel::scoreChanged);
        QSignalSpy writes(&vm, &LexaroVM::modelChanged);

        for (const QString& value : optedIn)
            vm.setOptedIn(value);
        for (bool value : moveToPostGameStats)
            vm.setMoveToPostGameStats(value);

        // C++ hears of every write at once; QML not before the turn ends, but reads the new values.
        QCOMPARE(writes.size(), optedIn.size() + moveToPostGameStats.size());
        QCOMPARE(optedInSpy.size(), 0);
        QCOMPARE(live->optedIn(), optedIn.last());
        QCOMPARE(live->property("optedIn").toString(), optedIn.last());

        QCoreApplication::processEvents();
        QCOMPARE(optedInSpy.size(), optedInSignals);
        QCOMPARE(moveSpy.size(), moveSignals);
        QCOMPARE(scoreSpy.size(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(optedInSpy.size(), optedInSignals);
    }

    void eachTurnNotifiesItsOwnChange() {
        lexaro::test::TestServices env;
        LexaroVM vm;
        QSignalSpy spy(vm.liveModel(), &LiveModel::optedInChanged);
        vm.setOptedIn(QStringLiteral("false"));
        QTRY_COMPARE(spy.size(), 1);
        vm.setOptedIn(QStringLiteral("loading"));
        QTRY_COMPARE(spy.size(), 2);
        QCOMPARE(vm.liveModel()->optedIn(), QStringLiteral("loading"));
    }

    // A QML handler that writes the model while being told starts one more pass, in a later turn.
    void writeWhileNotifying() {
        lexaro::test::TestServices env;
        LexaroVM vm;
        LiveModel* live = vm.liveModel();
        QSignalSpy moveSpy(live, &LiveModel::moveToPostGameStatsChanged);
        connect(live, &LiveModel::optedInChanged, &vm, [&vm] { vm.setMoveToPostGameStats(true); });
        vm.setOptedIn(QStringLiteral("false"));
        QCoreApplication::processEvents();
        QTRY_COMPARE(moveSpy.size(), 1);
        QVERIFY(live->moveToPostGameStats());
    }

    // Copying a record keeps its id: the copy the object keeps draws nothing new.
    void recordCopiesKeepTheirIds() {
        playedWordStruct word;
        const playedWordStruct copy = word;
        QCOMPARE(copy.id, word.id);
        LexaroModel model;
        model.resetKeyboard();
        const LexaroModel modelCopy = model;
        QCOMPARE(modelCopy.row1.first().id, model.row1.first().id);
        QCOMPARE(modelCopy.gameAnalysisData.id, model.gameAnalysisData.id);
        QVERIFY(modelCopy == model);
    }
};

LEXARO_TEST_MAIN(TestLiveModelObject)

#include "tst_livemodelobject.moc"
