// KeyedList keeps a row, and so its delegate, for every key that stays, and changes only what moved.

#include "model/KeyedList.h"
#include "model/ModelRecords.h"
#include "tests/support/TestMain.h"

#include <QSignalSpy>

namespace {

// Each map carries the key field "word" and a "points" field equal to the word's length, so "quiz"
// becomes {word: "quiz", points: 4}; equal words give equal maps.
QVariantList words(const QStringList& list) {
    QVariantList out;
    for (const QString& w : list)
        out.append(QVariantMap{{QStringLiteral("word"), w}, {QStringLiteral("points"), int(w.size())}});
    return out;
}

// Reads each row's map back through role Qt::UserRole + 1 and collects its "word", so comparisons
// follow the model's row order.
QStringList shownWords(const KeyedList& model) {
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i)
        out.append(
            model.data(model.index(i), Qt::UserRole + 1).toMap().value(QStringLiteral("word")).toString());
    return out;
}

} // namespace

class TestKeyedList : public QObject {
    Q_OBJECT

private slots:
    // The last three columns are the number of rowsInserted, rowsRemoved and rowsMoved signals the
    // second setValues may emit. "two swapped" expects a single move, "a better word first" a
    // single insert with no moves, and "a repeated key" (a,a to a,a,a) one insert.
    void update_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("moved");

        QTest::newRow("a word added at the end")
            << QStringList{"quiz", "fox"} << QStringList{"quiz", "fox", "ox"} << 1 << 0 << 0;
        QTest::newRow("a better word first")
            << QStringList{"fox", "ox"} << QStringList{"quartz", "fox", "ox"} << 1 << 0 << 0;
        QTest::newRow("the same words again")
            << QStringList{"quiz", "fox"} << QStringList{"quiz", "fox"} << 0 << 0 << 0;
        QTest::newRow("one gone") << QStringList{"quiz", "fox", "ox"} << QStringList{"quiz", "ox"} << 0 << 1
                                  << 0;
        QTest::newRow("two swapped") << QStringList{"quiz", "fox"} << QStringList{"fox", "quiz"} << 0 << 0
                                     << 1;
        QTest::newRow("all new") << QStringList{"a"} << QStringList{"b", "c"} << 2 << 1 << 0;
        QTest::newRow("emptied") << QStringList{"a", "b"} << QStringList{} << 0 << 2 << 0;
        QTest::newRow("a repeated key") << QStringList{"a", "a"} << QStringList{"a", "a", "a"} << 1 << 0 << 0;
    }
    void update() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(int, inserted);
        QFETCH(int, removed);
        QFETCH(int, moved);

        KeyedList model;
        model.setKey(QStringLiteral("word"));
        model.setValues(words(before));
        QCOMPARE(shownWords(model), before);

        // The spies start after the first fill, so they count only the signals of the second
        // setValues.
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.setValues(words(after));
        QCOMPARE(shownWords(model), after);
        QCOMPARE(model.count(), after.size());
        QCOMPARE(inserts.size(), inserted);
        QCOMPARE(removes.size(), removed);
        QCOMPARE(moves.size(), moved);
        // No row may be replaced by a full reset, in any of the rows above.
        QCOMPARE(resets.size(), 0);
    }

    // Records keyed by a field: a rebuilt list (fresh ids, same words) only updates the rows' data.
    void recordsKeepTheirRows() {
        // The key field is "word", so rows are matched by word even when each record's id is new.
        KeyedList model;
        model.setKey(QStringLiteral("word"));
        QList<playedWordStruct> first{playedWordStruct{12, QStringLiteral("quiz"), 1, 1, QUuid::createUuid()},
                                      playedWordStruct{5, QStringLiteral("fox"), 9, 40, QUuid::createUuid()}};
        model.setValues(QVariant::fromValue(first));
        QCOMPARE(model.count(), 2);

        // Only the ids differ from the first list; words and the other fields stay equal.
        QList<playedWordStruct> rebuilt = first;
        for (auto& word : rebuilt)
            word.id = QUuid::createUuid();
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        model.setValues(QVariant::fromValue(rebuilt));
        QCOMPARE(inserts.size(), 0);
        QCOMPARE(removes.size(), 0);
        // Both kept rows report dataChanged, once each, with no insert or remove.
        QCOMPARE(changes.size(), 2);
        // Row 1 ("fox") now holds the rebuilt record, carrying its new id.
        QCOMPARE(model.data(model.index(1), Qt::UserRole + 1).value<playedWordStruct>().id, rebuilt.at(1).id);
    }
};

LEXARO_TEST_MAIN(TestKeyedList)

#include "tst_keyedlist.moc"
