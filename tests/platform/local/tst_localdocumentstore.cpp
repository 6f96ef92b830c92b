/*
 * Exercises LocalDocumentStore, which delivers backend::Store contents to document and query
 * listeners and to one-shot reads, always after the calling function returns and on the main
 * thread. init seeds games2 with g1 (date 1, active), g2 (date 3, active) and g3 (date 2,
 * inactive). Tests then write straight through backendStore and check what the callbacks received.
 * Received records each call's snapshots and error, and whether any call came from another thread.
 * drain lets queued work run, so a test can show that nothing more arrives. The last test covers
 * the FakeDocumentStore that other tests use.
 */
#include "backend/store/Store.h"
#include "platform/local/LocalDocumentStore.h"
#include "tests/support/FakeDocumentStore.h"
#include "tests/support/TestMain.h"

#include <QThread>
#include <thread>

using platform::DocumentSnapshot;
using platform::ListenerRegistration;
using platform::Query;
using platform::StoreError;

namespace {

// What a listener or read received, and on which thread.
struct Received {
    std::vector<std::vector<DocumentSnapshot>> results; // a document result is a list of one
    std::vector<std::optional<StoreError>> errors;
    // Set by the first call made off the main thread and never cleared.
    bool offMainThread = false;
    int count() const { return int(results.size()); }

    platform::DocumentCallback document() {
        // A single document is wrapped as a list of one, so both kinds of callback share results
        // and errors.
        return [this](const DocumentSnapshot& s, const std::optional<StoreError>& e) { add({s}, e); };
    }
    platform::QueryCallback query() {
        return
            [this](const std::vector<DocumentSnapshot>& s, const std::optional<StoreError>& e) { add(s, e); };
    }
    void add(std::vector<DocumentSnapshot> s, const std::optional<StoreError>& e) {
        offMainThread |= QThread::currentThread() != qApp->thread();
        results.push_back(std::move(s));
        errors.push_back(e);
    }
};

QStringList ids(const std::vector<DocumentSnapshot>& snapshots) {
    QStringList out;
    for (const auto& s : snapshots)
        out.append(s.id);
    return out;
}

// Processes events five times, so work queued while earlier events were handled also runs before a
// test asserts the count.
void drain() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class TestLocalDocumentStore : public QObject {
    Q_OBJECT

    std::unique_ptr<backend::Store> backendStore;
    std::unique_ptr<platform::LocalDocumentStore> store;

private slots:
    // Fresh seed data before each test, written to the backend before any listener exists.
    void init() {
        backendStore = backend::Store::inMemory();
        store = std::make_unique<platform::LocalDocumentStore>(*backendStore);
        QVERIFY(backendStore->set("games2/g1", {{"date", int64_t(1)}, {"active", true}}).ok());
        QVERIFY(backendStore->set("games2/g2", {{"date", int64_t(3)}, {"active", true}}).ok());
        QVERIFY(backendStore->set("games2/g3", {{"date", int64_t(2)}, {"active", false}}).ok());
    }
    // The store is destroyed before the backend it wraps, in reverse order of construction.
    void cleanup() {
        store.reset();
        backendStore.reset();
    }

    void firstSnapshotFollowsRegistration_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("expectedIds");
        QTest::addColumn<bool>("exists");
        QTest::newRow("existing document") << "document games2/g1" << QStringList{"g1"} << true;
        // A missing document still gets a snapshot, carrying its id "nope" and exists false.
        QTest::newRow("missing document") << "document games2/nope" << QStringList{"nope"} << false;
        QTest::newRow("whole collection in id order") << "query all" << QStringList{"g1", "g2", "g3"} << true;
        // Ordered by date descending with a limit of 1: the dates are g1=1, g2=3 and g3=2, so only
        // g2 is returned.
        QTest::newRow("newest first, one") << "query newest" << QStringList{"g2"} << true;
        QTest::newRow("equality filter") << "query active" << QStringList{"g1", "g2"} << true;
        // Comparing active with the string "yes" matches no boolean field, so the result is empty
        // but not an error.
        QTest::newRow("empty result") << "query none" << QStringList{} << true;
    }
    void firstSnapshotFollowsRegistration() {
        QFETCH(QString, kind);
        QFETCH(QStringList, expectedIds);
        QFETCH(bool, exists);
        Received got;
        ListenerRegistration reg;
        if (kind.startsWith("document")) {
            // The path is the part of kind after "document ".
            reg = store->addDocumentListener(kind.section(' ', 1), got.document());
        } else {
            Query q("games2");
            if (kind.endsWith("newest"))
                q = q.orderByDescending("date").limit(1);
            else if (kind.endsWith("active"))
                q = q.whereEqualTo("active", true);
            else if (kind.endsWith("none"))
                q = q.whereEqualTo("active", "yes");
            reg = store->addQueryListener(q, got.query());
        }
        QCOMPARE(got.count(), 0); // never inside the registering call
        QTRY_COMPARE(got.count(), 1);
        QVERIFY(!got.errors[0]);
        QCOMPARE(ids(got.results[0]), expectedIds);
        if (kind.startsWith("document"))
            QCOMPARE(got.results[0][0].exists, exists);
        // With no writes, the first snapshot stays the only one.
        drain();
        QCOMPARE(got.count(), 1);
        reg.remove();
    }

    // Each row: a write after registration, and whether the listener on games2/g1 and the query
    // of active games ordered by date see it.
    void oneSnapshotPerChangingCommit_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("documentSnapshots");
        QTest::addColumn<int>("querySnapshots");
        QTest::newRow("change the document") << "games2/g1"
                                             << "date" << 5 << 1 << 1;
        // Merging date 1 onto g1, which already has date 1, changes nothing, so neither listener
        // gets a snapshot.
        QTest::newRow("same value again") << "games2/g1"
                                          << "date" << 1 << 0 << 0;
        // Changing g2's date alters the query result but not g1, so only the query hears of it.
        QTest::newRow("another document of the result") << "games2/g2"
                                                        << "date" << 9 << 0 << 1;
        // g3 is inactive, so it falls outside the query's filter.
        QTest::newRow("a document outside the filter") << "games2/g3"
                                                       << "date" << 9 << 0 << 0;
        QTest::newRow("another collection") << "users/u1"
                                            << "date" << 9 << 0 << 0;
    }
    void oneSnapshotPerChangingCommit() {
        QFETCH(QString, path);
        QFETCH(QString, field);
        QFETCH(int, value);
        QFETCH(int, documentSnapshots);
        QFETCH(int, querySnapshots);
        Received doc, query;
        auto r1 = store->addDocumentListener("games2/g1", doc.document());
        auto r2 = store->addQueryListener(
            Query("games2").whereEqualTo("active", true).orderByDescending("date"), query.query());
        // Both first snapshots have to arrive before the write, so the later counts reflect only
        // the write.
        QTRY_VERIFY(doc.count() == 1 && query.count() == 1);
        QVERIFY(backendStore->merge(path.toStdString(), {{field.toStdString(), int64_t(value)}}).ok());
        drain();
        QCOMPARE(doc.count(), 1 + documentSnapshots);
        QCOMPARE(query.count(), 1 + querySnapshots);
        if (documentSnapshots)
            QCOMPARE(docs::integerOr(doc.results.back()[0].data, "date"), int64_t(value));
        r1.remove();
        r2.remove();
    }

    void nothingArrivesAfterRemove_data() {
        QTest::addColumn<bool>("removeBeforeFirstSnapshot");
        QTest::newRow("removed before the first snapshot ran") << true;
        QTest::newRow("removed with a change in flight") << false;
    }
    void nothingArrivesAfterRemove() {
        QFETCH(bool, removeBeforeFirstSnapshot);
        Received got;
        auto reg = store->addDocumentListener("games2/g1", got.document());
        // Here the merge to 7 queues a snapshot that has not been delivered when the registration
        // is removed.
        if (!removeBeforeFirstSnapshot) {
            QTRY_COMPARE(got.count(), 1);
            QVERIFY(backendStore->merge("games2/g1", {{"date", int64_t(7)}}).ok());
        }
        // Copies share one registration, so removing through the copy also makes reg inactive.
        auto copy = reg;
        copy.remove();
        QVERIFY(!reg.isActive());
        QVERIFY(backendStore->merge("games2/g1", {{"date", int64_t(8)}}).ok());
        drain();
        QCOMPARE(got.count(), removeBeforeFirstSnapshot ? 0 : 1);
        reg.remove(); // a second remove does nothing
    }

    void removeFromInsideAnotherCallback() {
        Received second;
        ListenerRegistration other;
        auto first = store->addDocumentListener(
            "games2/g1", [&](const DocumentSnapshot&, const auto&) { other.remove(); });
        other = store->addDocumentListener("games2/g1", second.document());
        // Both first snapshots are queued; the first listener's runs first and removes the other.
        drain();
        QCOMPARE(second.count(), 0);
        QVERIFY(backendStore->merge("games2/g1", {{"date", int64_t(11)}}).ok());
        drain();
        QCOMPARE(second.count(), 0);
        first.remove();
    }

    void invalidRequestsAreErrors_data() {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("path");
        QTest::newRow("listen to a collection as a document") << "listenDocument"
                                                              << "games2";
        QTest::newRow("listen to an empty path") << "listenDocument"
                                                 << "";
        QTest::newRow("listen with an empty segment") << "listenDocument"
                                                      << "games2//g1";
        QTest::newRow("query a document path") << "listenQuery"
                                               << "games2/g1";
        QTest::newRow("read a collection as a document") << "getDocument"
                                                         << "games2";
        QTest::newRow("read a query on a document path") << "getDocuments"
                                                         << "games2/g1";
        QTest::newRow("negative limit") << "getDocuments"
                                        << "games2 limit";
    }
    void invalidRequestsAreErrors() {
        QFETCH(QString, request);
        QFETCH(QString, path);
        Received got;
        // The query path is the part before any space.
        Query q(path.section(' ', 0, 0));
        if (path.endsWith("limit"))
            q = q.limit(-1);
        ListenerRegistration reg;
        if (request == "listenDocument")
            reg = store->addDocumentListener(path, got.document());
        else if (request == "listenQuery")
            reg = store->addQueryListener(q, got.query());
        else if (request == "getDocument")
            store->getDocument(path, got.document());
        else
            store->getDocuments(q, got.query());
        // Errors are also delivered later, and only once. For the read rows reg stays
        // default-constructed, and removing it must do nothing.
        QCOMPARE(got.count(), 0);
        QTRY_COMPARE(got.count(), 1);
        QVERIFY(got.errors[0]);
        QVERIFY(!got.errors[0]->message.isEmpty());
        drain();
        QCOMPARE(got.count(), 1);
        reg.remove();
    }

    void oneShotReads() {
        Received doc, missing, query;
        store->getDocument("games2/g2", doc.document());
        store->getDocument("games2/none", missing.document());
        // Descending by date with a limit of 2 gives g2 (date 3) and then g3 (date 2).
        store->getDocuments(Query("games2").orderByDescending("date").limit(2), query.query());
        QCOMPARE(doc.count() + missing.count() + query.count(), 0);
        QTRY_COMPARE(query.count(), 1);
        // Once the last read has arrived, the earlier document read has arrived too.
        QCOMPARE(doc.count(), 1);
        QCOMPARE(docs::integerOr(doc.results[0][0].data, "date"), int64_t(3));
        QCOMPARE(doc.results[0][0].path, QString("games2/g2"));
        // A missing document is reported with exists false and no data.
        QVERIFY(!missing.results[0][0].exists);
        QVERIFY(missing.results[0][0].data.empty());
        QCOMPARE(ids(query.results[0]), QStringList({"g2", "g3"}));
        QVERIFY(backendStore->merge("games2/g2", {{"date", int64_t(0)}}).ok());
        drain();
        QCOMPARE(doc.count(), 1); // a read is not a listener
    }

    void commitsFromOtherThreadsArriveOnTheMainThreadInOrder() {
        Received got;
        auto reg = store->addDocumentListener("games2/g1", got.document());
        // Fifty merges from another thread set the date from 100 through 149.
        std::thread writer([this] {
            for (int i = 100; i < 150; ++i)
                (void)backendStore->merge("games2/g1", {{"date", int64_t(i)}});
        });
        writer.join();
        // Snapshots may be merged together, so the test requires only that the last one shows 149,
        // that dates strictly increase and that every call ran on the main thread.
        QTRY_VERIFY(got.count() > 0 && docs::integerOr(got.results.back()[0].data, "date") == 149);
        QVERIFY(!got.offMainThread);
        for (size_t i = 1; i < got.results.size(); ++i)
            QVERIFY(docs::integerOr(got.results[i - 1][0].data, "date") <
                    docs::integerOr(got.results[i][0].data, "date"));
        reg.remove();
    }

    void destroyingTheStoreDropsWhatIsQueued() {
        Received got;
        auto reg = store->addDocumentListener("games2/g1", got.document());
        // Destroying the store drops the first snapshot it had queued, and later writes reach
        // nobody.
        store.reset();
        QVERIFY(backendStore->merge("games2/g1", {{"date", int64_t(12)}}).ok());
        drain();
        QCOMPARE(got.count(), 0);
        reg.remove(); // after the store is gone: harmless
    }

    // The fake other tests use: direct writes reach listeners; scripted errors arrive later.
    void fakeStoreInjectsErrors() {
        lexaro::test::FakeDocumentStore fake;
        Received doc, query, read;
        auto r1 = fake.addDocumentListener("users/u1", doc.document());
        auto r2 = fake.addQueryListener(Query("lastonline").whereEqualTo("gameID", "g1"), query.query());
        // Counts can be given for all listeners or for a single path.
        QCOMPARE(fake.activeListenerCount(), 2);
        QCOMPARE(fake.activeListenerCount("users/u1"), 1);
        QTRY_VERIFY(doc.count() == 1 && query.count() == 1);
        QVERIFY(fake.setDocument("users/u1", {{"username", "ann"}}));
        QTRY_COMPARE(doc.count(), 2);
        QCOMPARE(docs::textOr(doc.results[1][0].data, "username"), std::string("ann"));

        fake.emitListenerError("users/u1", "offline");
        fake.emitListenerError("lastonline", "denied");
        // Scripted errors are not delivered inside the emit call.
        QCOMPARE(doc.count(), 2);
        QTRY_VERIFY(doc.count() == 3 && query.count() == 2);
        QCOMPARE(doc.errors[2]->message, QString("offline"));
        QCOMPARE(query.errors[1]->message, QString("denied"));

        // Only the next read fails: the first read gets the error, the second succeeds, and the
        // read log records both paths.
        fake.failNextRead("unavailable");
        fake.getDocument("users/u1", read.document());
        fake.getDocument("users/u1", read.document());
        QTRY_COMPARE(read.count(), 2);
        QCOMPARE(read.errors[0]->message, QString("unavailable"));
        QVERIFY(!read.errors[1]);
        QCOMPARE(fake.readLog(), QStringList({"users/u1", "users/u1"}));

        r1.remove();
        // After removal, an error emitted for users/u1 no longer reaches doc, and only the query
        // listener is left active.
        fake.emitListenerError("users/u1", "late");
        drain();
        QCOMPARE(doc.count(), 3);
        QCOMPARE(fake.activeListenerCount(), 1);
        r2.remove();
    }
};

LEXARO_TEST_MAIN(TestLocalDocumentStore)
#include "tst_localdocumentstore.moc"
