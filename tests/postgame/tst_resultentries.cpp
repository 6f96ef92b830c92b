#include "model/ModelRecords.h"
#include "postgame/ResultEntries.h"
#include "tests/support/TestMain.h"

#include <QJSEngine>

// A player's entries in a game's results, whichever form the screens hand over: the live model's
// records, a script array's maps, or the script value itself.
class TestResultEntries : public QObject {
    Q_OBJECT

private slots:
    void ofPlayer_data();
    void ofPlayer();
};

namespace {

allranksObj entry(const QString& uid, qint64 rank) {
    allranksObj result;
    result.uid = uid;
    result.rank = rank;
    return result;
}

// The entries as the form names them; each entry is {uid, rank}.
QVariant ranksAs(const QString& form, const QList<QPair<QString, int>>& entries, QJSEngine& engine) {
    QList<allranksObj> records;
    QVariantList maps;
    for (const auto& [uid, rank] : entries) {
        records.append(entry(uid, rank));
        maps.append(QVariantMap{{QStringLiteral("uid"), uid}, {QStringLiteral("rank"), rank}});
    }
    if (form == QLatin1String("records"))
        return QVariant::fromValue(records);
    if (form == QLatin1String("maps"))
        return maps;
    return QVariant::fromValue(engine.toScriptValue(maps));
}

qint64 rankOf(const QVariant& found) {
    if (found.metaType() == QMetaType::fromType<allranksObj>())
        return found.value<allranksObj>().rank;
    return found.toMap().value(QStringLiteral("rank")).toLongLong();
}

} // namespace

void TestResultEntries::ofPlayer_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QList<int>>("ranks");
    const QList<QPair<QString, QList<int>>> cases{
        {QStringLiteral("u2"), {2}},
        {QStringLiteral("u1"), {1, 4}},
        {QStringLiteral("u9"), {}},
        // An empty id matches the entry without one, as a script comparison would.
        {QString(), {5}}};
    for (const QString form : {"records", "maps", "script"}) {
        for (const auto& [uid, ranks] : cases) {
            QTest::addRow("%s, %s", qPrintable(form), uid.isEmpty() ? "no id" : qPrintable(uid))
                << form << uid << ranks;
        }
    }
}

void TestResultEntries::ofPlayer() {
    QFETCH(QString, form);
    QFETCH(QString, uid);
    QFETCH(QList<int>, ranks);
    QJSEngine engine;
    const QVariant all = ranksAs(form, {{"u1", 1}, {"u2", 2}, {"u3", 3}, {"u1", 4}, {"", 5}}, engine);
    const QVariantList found = ResultEntries().ofPlayer(all, uid);
    QList<int> foundRanks;
    for (const QVariant& f : found)
        foundRanks.append(int(rankOf(f)));
    QCOMPARE(foundRanks, ranks);
}

LEXARO_TEST_MAIN(TestResultEntries)

#include "tst_resultentries.moc"
