/*
 * Tests of the document store, run by QTest, covering queries, writes, path checks, document and
 * query listeners, threads and stores kept on disk. Most tests build a fresh in-memory store.
 * Tests ending in _data fill a table of rows, and QTest runs the matching test once per row. Disk
 * tests work in a temporary directory: some plant records straight through leveldb to fake older
 * or damaged data, and one stalls log syncs through HeldSyncEnv so a commit can be caught in the
 * middle. The helpers in the anonymous namespace turn results into id lists, record listener calls
 * and capture standard error.
 */
#include "backend/store/Leveldb.h"
#include "backend/store/Store.h"
#include "docmodel/Path.h"
#include "tests/backend/store/LogSyncEnv.h"

#include <leveldb/db.h>

#include <QTemporaryFile>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using backend::Document;
using backend::Query;
using backend::Status;
using backend::Store;
using backend::Write;
using docs::Map;
using docs::Value;

// QTest columns and QFETCH only take types known to Qt's meta-type system, so the query and
// write-list columns below need these declarations.
Q_DECLARE_METATYPE(Query)
Q_DECLARE_METATYPE(std::vector<Write>)

namespace {

// Keeps only the ids, in result order, so a comparison checks which documents came back and in
// what order, not their data.
std::vector<std::string> ids(const std::vector<Document>& rows) {
    std::vector<std::string> out;
    out.reserve(rows.size());
    for (const auto& d : rows)
        out.push_back(d.id);
    return out;
}

// Does the same as ids(), but builds the QStringList that the _data tables use for their expected
// rows.
QStringList qids(const std::vector<Document>& rows) {
    QStringList out;
    for (const auto& d : rows)
        out << QString::fromStdString(d.id);
    return out;
}

// Records every document snapshot a listener receives.
struct DocLog {
    // Guards seen, because a commit made on another thread calls the listener on that thread while
    // the test thread reads size().
    std::mutex mutex;
    std::vector<std::optional<Map>> seen;
    // The callback captures this, so the DocLog must outlive every listener registered with it.
    Store::DocumentListener callback() {
        return [this](const std::optional<Map>& m) {
            std::lock_guard lock(mutex);
            seen.push_back(m);
        };
    }
    // Reads under the lock. Tests that stay on one thread read seen directly instead.
    size_t size() {
        std::lock_guard lock(mutex);
        return seen.size();
    }
};

// Returns null on failure after printing leveldb's error, so each caller's QVERIFY(store) fails
// with the reason already shown.
std::unique_ptr<Store> openOrFail(const QString& dir) {
    std::string error;
    auto store = Store::open(dir.toStdString(), &error);
    if (!store)
        qWarning("open failed: %s", error.c_str());
    return store;
}

// Runs `body` with standard error sent to a file and returns what was written there.
template <typename F> std::string captureStderr(F body) {
    // If the temporary file cannot be opened, body is not run and an empty string is returned.
    QTemporaryFile file;
    if (!file.open())
        return {};
    // Flushes first, so text already buffered for stderr goes to the old stream and not into the
    // capture.
    std::fflush(stderr);
    // Keeps a duplicate of the real stderr descriptor so it can be put back on fd 2 after body has
    // run.
    int saved = dup(2);
    dup2(file.handle(), 2);
    // A failing QVERIFY inside body returns only from the lambda, so the lines below still run and
    // stderr is always restored.
    body();
    // Flushes what body buffered while fd 2 still points at the file. Otherwise that text would go
    // to the terminal after the switch back.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    // The data went straight to the descriptor, so the test rewinds through QFile before reading
    // everything written.
    file.seek(0);
    return file.readAll().toStdString();
}

} // namespace

// Each private slot is one test. QTest calls a slot's _data function first and runs the slot once
// per row it adds.
class TestStore : public QObject {
    Q_OBJECT
private slots:
    void queries_data();
    void queries();
    void queryListenerFollowsChanges_data();
    void queryListenerFollowsChanges();
    void storeWithoutIndexesIsIndexedAtOpen();
    void writes_data();
    void writes();
    void invalidPaths_data();
    void invalidPaths();
    void documentListener();
    void queryListener();
    void heldDocumentsStayAsRead_data();
    void heldDocumentsStayAsRead();
    void removeInsideOwnCall();
    void removeWaitsForCallInFlight();
    void commitFromInsideListener();
    void concurrentCommitsArriveInOrder();
    void listenersAddedDuringCommitsEndCurrent();
    void destroyedStoreReleasesItsListeners_data();
    void destroyedStoreReleasesItsListeners();
    void reopenKeepsDocuments();
    void survivesKill();
    void readsGoOnWhileACommitSyncs();
    void undecodableRecordIsAnError();
    void damagedTableIsAnError();
    void secondOpenOfSameDirectoryFails();
};

// The expected lists are traced against the fixture in queries(): a FR score 5 rating 0.7 tags
// [x], b DE score 5.0 rating 0.9, c FR premium rating 0.5 tags [y,z], d rating 0.7, and e with
// premium null and tags [x].
void TestStore::queries_data() {
    QTest::addColumn<Query>("query");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("unordered in id order")
        << Query{"players", {}, {}, {}} << QStringList{"a", "b", "c", "d", "e"};
    QTest::newRow("equality filter") << Query{"players", {{"country", Value("FR")}}, {}, {}}
                                     << QStringList{"a", "c"};
    // Only a holds the integer 5 and only b the real 5.0, so numbers of different kinds never
    // compare equal.
    QTest::newRow("integer never equals real")
        << Query{"players", {{"score", Value(int64_t(5))}}, {}, {}} << QStringList{"a"};
    QTest::newRow("real never equals integer")
        << Query{"players", {{"score", Value(5.0)}}, {}, {}} << QStringList{"b"};
    QTest::newRow("all filters must hold")
        << Query{"players", {{"country", Value("FR")}, {"premium", Value(true)}}, {}, {}} << QStringList{"c"};
    // The field is missing everywhere, and a missing field does not match a null filter. Only e's
    // stored null does, as the next row shows.
    QTest::newRow("filter on missing field matches nothing")
        << Query{"players", {{"nothing", Value()}}, {}, {}} << QStringList{};
    QTest::newRow("null filter matches a stored null")
        << Query{"players", {{"premium", Value()}}, {}, {}} << QStringList{"e"};
    // Ratings 0.9 (b), 0.7 (a and d), 0.5 (c). The tie between a and d goes to a by id, and e has
    // no rating, so it is left out.
    QTest::newRow("ordered descending, lacking field left out, ties by id")
        << Query{"players", {}, std::string("rating"), {}} << QStringList{"b", "a", "d", "c"};
    QTest::newRow("ordered with limit")
        << Query{"players", {}, std::string("rating"), size_t(2)} << QStringList{"b", "a"};
    QTest::newRow("ordered, filtered, limit 1")
        << Query{"players", {{"country", Value("FR")}}, std::string("rating"), size_t(1)} << QStringList{"a"};
    QTest::newRow("limit without order keeps id order")
        << Query{"players", {}, {}, size_t(3)} << QStringList{"a", "b", "c"};
    QTest::newRow("limit zero") << Query{"players", {}, {}, size_t(0)} << QStringList{};
    QTest::newRow("sub-collection holds only its own documents")
        << Query{"players/a/games", {}, {}, {}} << QStringList{"g1"};
    QTest::newRow("equality on a list")
        << Query{"players", {{"tags", Value(docs::List{"x"})}}, {}, {}} << QStringList{"a", "e"};
    // Descending by list: [y,z] from c comes first, then a and e tie on [x], and id order keeps a.
    // The limit of 2 drops e.
    QTest::newRow("ordered by lists, ties by id")
        << Query{"players", {}, std::string("tags"), size_t(2)} << QStringList{"c", "a"};
    QTest::newRow("unknown collection is empty") << Query{"nobody", {}, {}, {}} << QStringList{};
    // "player" shares a prefix with "players", but only z belongs to it, so the test expects exact
    // collection matching.
    QTest::newRow("similar prefix is another collection") << Query{"player", {}, {}, {}} << QStringList{"z"};
}

void TestStore::queries() {
    QFETCH(Query, query);
    QFETCH(QStringList, expected);
    auto store = Store::inMemory();
    // Writes the fixture out of id order, so any id-ordered result comes from the store's sorting
    // and not from insertion order.
    Status st = store->commit({
        {Write::Kind::Set, "players/c",
         Map{{"country", "FR"}, {"premium", true}, {"rating", 0.5}, {"tags", docs::List{"y", "z"}}}},
        {Write::Kind::Set, "players/a",
         Map{{"country", "FR"}, {"score", 5}, {"rating", 0.7}, {"tags", docs::List{"x"}}}},
        {Write::Kind::Set, "players/b", Map{{"country", "DE"}, {"score", 5.0}, {"rating", 0.9}}},
        {Write::Kind::Set, "players/d", Map{{"rating", 0.7}}},
        {Write::Kind::Set, "players/e", Map{{"premium", nullptr}, {"tags", docs::List{"x"}}}},
        {Write::Kind::Set, "players/a/games/g1", Map{{"rating", 1.0}}},
        {Write::Kind::Set, "player/z", Map{}},
    });
    QVERIFY(st.ok());
    // The same documents one level down, where collections are read by scanning instead of indexes.
    std::vector<Write> nested;
    // Copies each top-level player under leagues/l1/. The query returns only direct children, so
    // g1 and the player/z document are added by hand below.
    for (const auto& d : store->query({"players", {}, {}, {}}))
        nested.push_back({Write::Kind::Set, "leagues/l1/" + d.path, d.data});
    nested.push_back({Write::Kind::Set, "leagues/l1/players/a/games/g1", Map{{"rating", 1.0}}});
    nested.push_back({Write::Kind::Set, "leagues/l1/player/z", Map{}});
    QVERIFY(store->commit(nested).ok());

    Query below = query;
    below.collection = "leagues/l1/" + query.collection;
    // Every row's expectation must hold both at the top level and one level down, where the two
    // ways of reading a collection must agree.
    for (const Query& q : {query, below}) {
        Status qs;
        auto rows = store->query(q, &qs);
        QVERIFY2(qs.ok(), qs.error.c_str());
        QCOMPARE(qids(rows), expected);
        for (const auto& d : rows) {
            // Every returned row must carry its full path and the same data that get() returns for
            // that path.
            QCOMPARE(d.path, q.collection + "/" + d.id);
            QCOMPARE(store->get(d.path), std::optional<Map>(d.data));
        }
    }
}

void TestStore::queryListenerFollowsChanges_data() {
    QTest::addColumn<Query>("query");
    QTest::addColumn<std::vector<Write>>("writes");
    // Each row expects at most one call for the commit. "-" means the commit must not call the
    // listener at all.
    QTest::addColumn<QStringList>("delivered"); // the rows of the one call the commit causes; "-" for none

    using K = Write::Kind;
    const Query france{"players", {{"country", Value("FR")}}, {}, {}};
    const Query topTwo{"players", {}, std::string("rating"), size_t(2)};
    const Query frenchTop{"players", {{"country", Value("FR")}}, std::string("rating"), size_t(1)};
    const Query all{"players", {}, {}, {}};
    // Stored: a FR 0.9, b FR 0.8, c DE 0.7, d FR 0.6.
    for (const char* root : {"", "leagues/l1/"}) {
        const std::string r = root;
        auto at = [&](Query q) {
            q.collection = r + q.collection;
            return q;
        };
        auto name = [&](const char* what) { return QByteArray(what) + (r.empty() ? "" : " (nested)"); };
        QTest::newRow(name("change outside the filter"))
            << at(france) << std::vector<Write>{{K::Merge, r + "players/c", Map{{"rating", 0.95}}}}
            << QStringList{"-"};
        QTest::newRow(name("new document outside the filter"))
            << at(france) << std::vector<Write>{{K::Set, r + "players/e", Map{{"country", "DE"}}}}
            << QStringList{"-"};
        QTest::newRow(name("result gains one document"))
            << at(france) << std::vector<Write>{{K::Set, r + "players/e", Map{{"country", "FR"}}}}
            << QStringList{"a", "b", "d", "e"};
        QTest::newRow(name("document leaves the filter"))
            << at(france) << std::vector<Write>{{K::Merge, r + "players/b", Map{{"country", "DE"}}}}
            << QStringList{"a", "d"};
        // The merge writes the value a already has, so the result is unchanged and no call is
        // expected.
        QTest::newRow(name("same data written again"))
            << at(france) << std::vector<Write>{{K::Merge, r + "players/a", Map{{"country", "FR"}}}}
            << QStringList{"-"};
        QTest::newRow(name("document below the limit changes"))
            << at(topTwo) << std::vector<Write>{{K::Merge, r + "players/d", Map{{"rating", 0.5}}}}
            << QStringList{"-"};
        // d rises to 0.85, between a's 0.9 and b's 0.8, so it pushes b out of the top two: a, d.
        QTest::newRow(name("document enters above the limit"))
            << at(topTwo) << std::vector<Write>{{K::Merge, r + "players/d", Map{{"rating", 0.85}}}}
            << QStringList{"a", "d"};
        // a drops to 0.65, below c's 0.7, which was never held, so the view must find c: b, c.
        QTest::newRow(name("held row falls past a document not held"))
            << at(topTwo) << std::vector<Write>{{K::Merge, r + "players/a", Map{{"rating", 0.65}}}}
            << QStringList{"b", "c"};
        // The order does not change, but a held row's data did, so a call is still expected with
        // the same ids.
        QTest::newRow(name("held row changes in place"))
            << at(topTwo) << std::vector<Write>{{K::Merge, r + "players/a", Map{{"country", "DE"}}}}
            << QStringList{"a", "b"};
        // The data set differs from a's stored data only by the new field n, so frenchTop's one
        // row changes in place and is reported.
        QTest::newRow(name("filtered and ordered: the best changes in place"))
            << at(frenchTop)
            << std::vector<Write>{{K::Set, r + "players/a",
                                   Map{{"country", "FR"}, {"rating", 0.9}, {"n", 1}}}}
            << QStringList{"a"};
        QTest::newRow(name("held row deleted, the next one moves up"))
            << at(topTwo) << std::vector<Write>{{K::Delete, r + "players/b", {}}} << QStringList{"a", "c"};
        QTest::newRow(name("held row loses the order field"))
            << at(topTwo) << std::vector<Write>{{K::Set, r + "players/a", Map{{"country", "FR"}}}}
            << QStringList{"b", "c"};
        QTest::newRow(name("filtered and ordered: the best leaves the filter"))
            << at(frenchTop) << std::vector<Write>{{K::Merge, r + "players/a", Map{{"country", "DE"}}}}
            << QStringList{"b"};
        // A document in a sub-collection of a row belongs to another collection, so the query is
        // not told.
        QTest::newRow(name("nested document of a row"))
            << at(france) << std::vector<Write>{{K::Set, r + "players/a/games/g", Map{{"country", "FR"}}}}
            << QStringList{"-"};
        // A view of a whole collection knows what a set or delete replaces without reading it.
        QTest::newRow(name("whole collection: a held document replaced"))
            << at(all) << std::vector<Write>{{K::Set, r + "players/b", Map{{"country", "DE"}}}}
            << QStringList{"a", "b", "c", "d"};
        QTest::newRow(name("whole collection: the same document set again"))
            << at(all)
            << std::vector<Write>{{K::Set, r + "players/c", Map{{"country", "DE"}, {"rating", 0.7}}}}
            << QStringList{"-"};
        // e is set and then merged, and a is deleted, all in one commit. The listener must see
        // only the end state, in a single call.
        QTest::newRow(name("whole collection: set, merged and deleted in one commit"))
            << at(all)
            << std::vector<Write>{{K::Set, r + "players/e", Map{{"country", "DE"}}},
                                  {K::Merge, r + "players/e", Map{{"rating", 0.1}}},
                                  {K::Delete, r + "players/a", {}}}
            << QStringList{"b", "c", "d", "e"};
        // a goes and d rises to 1.0, so the new top two are d then b. Both changes arrive in one
        // call.
        QTest::newRow(name("two rows in one commit, one call"))
            << at(topTwo)
            << std::vector<Write>{{K::Delete, r + "players/a", {}},
                                  {K::Merge, r + "players/d", Map{{"rating", 1.0}}}}
            << QStringList{"d", "b"};
    }
}

void TestStore::queryListenerFollowsChanges() {
    QFETCH(Query, query);
    QFETCH(std::vector<Write>, writes);
    QFETCH(QStringList, delivered);
    auto store = Store::inMemory();
    // Strips the trailing "players": "leagues/l1/players" gives "leagues/l1/", and "players" gives
    // "", so the fixture lands beside the query.
    const std::string root =
        query.collection.substr(0, query.collection.size() - std::string("players").size());
    QVERIFY(store
                ->commit({{Write::Kind::Set, root + "players/a", Map{{"country", "FR"}, {"rating", 0.9}}},
                          {Write::Kind::Set, root + "players/b", Map{{"country", "FR"}, {"rating", 0.8}}},
                          {Write::Kind::Set, root + "players/c", Map{{"country", "DE"}, {"rating", 0.7}}},
                          {Write::Kind::Set, root + "players/d", Map{{"country", "FR"}, {"rating", 0.6}}}})
                .ok());
    std::vector<std::vector<Document>> seen;
    // Two listeners of one query share its result; both are told.
    std::vector<std::vector<Document>> twin;
    store->listenQuery(query, [&](const std::vector<Document>& rows) { seen.push_back(rows); });
    store->listenQuery(query, [&](const std::vector<Document>& rows) { twin.push_back(rows); });
    // listenQuery calls back once at registration with the current result, before any commit.
    QCOMPARE(seen.size(), size_t(1));
    QCOMPARE(seen.front(), store->query(query));

    QVERIFY(store->commit(writes).ok());
    // A second call is counted only when the row expects one, so an extra call on an unchanged
    // result fails the size check.
    if (delivered == QStringList{"-"}) {
        QCOMPARE(seen.size(), size_t(1));
    } else {
        QCOMPARE(seen.size(), size_t(2));
        QCOMPARE(qids(seen.back()), delivered);
    }
    // What a listener holds is what a fresh read returns, data included.
    QCOMPARE(seen.back(), store->query(query));
    // The second listener on the same query must have received exactly the same calls and rows.
    QCOMPARE(twin, seen);
}

void TestStore::storeWithoutIndexesIsIndexedAtOpen() {
    QTemporaryDir dir;
    {
        // Writes records straight through leveldb, with none of the store's index records, to
        // check that open() builds what the ordered and filtered queries need.
        leveldb::DB* raw = nullptr;
        leveldb::Options options;
        options.create_if_missing = true;
        QVERIFY(leveldb::DB::Open(options, dir.path().toStdString(), &raw).ok());
        std::unique_ptr<leveldb::DB> db(raw);
        QVERIFY(db->Put({}, "games2/g1", R"({"date": {"$ts": 100}, "gameID": "g1"})").ok());
        QVERIFY(db->Put({}, "games2/g2", R"({"date": {"$ts": 300}, "gameID": "g2"})").ok());
        QVERIFY(db->Put({}, "games2/g3", R"({"date": {"$ts": 200}, "gameID": "g3"})").ok());
        // A document in a sub-collection with a later date. It must not appear among games2's top
        // results.
        QVERIFY(db->Put({}, "games2/g2/roundscores/u1", R"({"date": {"$ts": 900}})").ok());
    }
    {
        auto store = openOrFail(dir.path());
        QVERIFY(store);
        // Descending by date: g2 at 300, then g3 at 200. g1 at 100 falls past the limit of 2.
        QCOMPARE(qids(store->query({"games2", {}, std::string("date"), size_t(2)})),
                 (QStringList{"g2", "g3"}));
        QCOMPARE(qids(store->query({"games2", {{"gameID", Value("g3")}}, {}, {}})), QStringList{"g3"});
        // After this merge g3's date is 1000, and the reopen below must order by it, so the index
        // change was saved as well.
        QVERIFY(store->merge("games2/g3", Map{{"date", docs::Timestamp{1000}}}).ok());
    }
    auto store = openOrFail(dir.path());
    QVERIFY(store);
    QCOMPARE(qids(store->query({"games2", {}, std::string("date"), size_t(2)})), (QStringList{"g3", "g2"}));
}

void TestStore::writes_data() {
    QTest::addColumn<std::vector<Write>>("writes");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("expected"); // the document as text, when it exists

    // Every case starts from games/g1 = {a: 1, b: {x: 1}}.
    using K = Write::Kind;
    // Every row starts from games/g1 = {a: 1, b: {x: 1}}. The expected text is written the way
    // describe() formats a Map.
    QTest::newRow("set replaces the document")
        << std::vector<Write>{{K::Set, "games/g1", Map{{"c", 3}}}} << true << "c=3";
    // b's inner x is lost: the merge replaces b whole instead of merging into it.
    QTest::newRow("merge replaces top-level fields whole")
        << std::vector<Write>{{K::Merge, "games/g1", Map{{"b", Map{{"y", 2}}}, {"c", 3}}}} << true
        << "a=1 b={y=2} c=3";
    QTest::newRow("delete removes") << std::vector<Write>{{K::Delete, "games/g1", {}}} << false << "";
    QTest::newRow("writes in one commit apply in order")
        << std::vector<Write>{{K::Delete, "games/g1", {}}, {K::Merge, "games/g1", Map{{"z", 1}}}} << true
        << "z=1";
    QTest::newRow("set then delete") << std::vector<Write>{{K::Set, "games/g1", Map{{"c", 3}}},
                                                           {K::Delete, "games/g1", {}}}
                                     << false << "";
    QTest::newRow("set then merge") << std::vector<Write>{{K::Set, "games/g1", Map{{"c", 3}}},
                                                          {K::Merge, "games/g1", Map{{"d", 4}}}}
                                    << true << "c=3 d=4";
    QTest::newRow("merge then set") << std::vector<Write>{{K::Merge, "games/g1", Map{{"d", 4}}},
                                                          {K::Set, "games/g1", Map{{"c", 3}}}}
                                    << true << "c=3";
    QTest::newRow("merge into a new document") << std::vector<Write>{{K::Delete, "games/g1", {}},
                                                                     {K::Merge, "games/g1", Map{{"d", 4}}},
                                                                     {K::Merge, "games/g1", Map{{"e", 5}}}}
                                               << true << "d=4 e=5";
    // The fourth field names a document that must exist for the write to apply. games/g1 exists,
    // so the merge goes through.
    QTest::newRow("a write whose document exists applies")
        << std::vector<Write>{{K::Merge, "games/g1", Map{{"c", 3}}, "games/g1"}} << true << "a=1 b={x=1} c=3";
    // users/gone does not exist, so the delete is skipped and g1 stays as it was.
    QTest::newRow("a write whose document is missing is left out")
        << std::vector<Write>{{K::Delete, "games/g1", {}, "users/gone"}} << true << "a=1 b={x=1}";
    // The set still applies. Only the merge that follows it, whose condition fails, is left out.
    QTest::newRow("set, then a merge left out")
        << std::vector<Write>{{K::Set, "games/g1", Map{{"c", 3}}},
                              {K::Merge, "games/g1", Map{{"d", 4}}, "users/gone"}}
        << true << "c=3";
    QTest::newRow("set, then a set left out")
        << std::vector<Write>{{K::Set, "games/g1", Map{{"c", 3}}},
                              {K::Set, "games/g1", Map{{"e", 5}}, "users/gone"}}
        << true << "c=3";
}

// Prints integers as numbers and maps recursively in braces. Anything else prints "?", which is
// enough for the integer-only data in writes_data.
static QString describe(const Map& m) {
    QStringList parts;
    for (const auto& [k, v] : m) {
        QString value;
        if (v.integer())
            value = QString::number(*v.integer());
        else if (v.map())
            value = "{" + describe(*v.map()) + "}";
        else
            value = "?";
        parts << QString::fromStdString(k) + "=" + value;
    }
    return parts.join(' ');
}

void TestStore::writes() {
    QFETCH(std::vector<Write>, writes);
    QFETCH(bool, exists);
    QFETCH(QString, expected);
    // The same writes, handed over by copy and by move, give the same document.
    for (bool moved : {false, true}) {
        auto store = Store::inMemory();
        QVERIFY(store->set("games/g1", Map{{"a", 1}, {"b", Map{{"x", 1}}}}).ok());
        std::vector<Write> copy = writes;
        QVERIFY(moved ? store->commit(std::move(copy)).ok() : store->commit(copy).ok());
        auto doc = store->get("games/g1");
        QCOMPARE(doc.has_value(), exists);
        if (doc)
            QCOMPARE(describe(*doc), expected);
        // The collection query must agree with get() on whether the document exists.
        QCOMPARE(store->query({"games", {}, {}, {}}).size(), size_t(exists ? 1 : 0));
    }
}

void TestStore::invalidPaths_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("empty") << "";
    QTest::newRow("collection path") << "games";
    QTest::newRow("three segments") << "games/g1/words";
    QTest::newRow("empty segment") << "games//g1";
    QTest::newRow("leading slash") << "/games/g1";
    QTest::newRow("trailing slash") << "games/g1/";
}

void TestStore::invalidPaths() {
    QFETCH(QString, path);
    const std::string p = path.toStdString();
    auto store = Store::inMemory();
    QVERIFY(store->set("games/g1", Map{{"a", 1}}).ok());

    Status st = store->commit({{Write::Kind::Set, "games/g1", Map{{"a", 2}}}, {Write::Kind::Set, p, Map{}}});
    QVERIFY(!st.ok());
    QVERIFY(st.error.find("path") != std::string::npos);
    QCOMPARE(store->get("games/g1"), std::optional<Map>(Map{{"a", 1}}));
    // Removing an invalid path must fail too, not quietly do nothing.
    QVERIFY(!store->remove(p).ok());

    Status gs;
    QCOMPARE(store->get(p, &gs), std::nullopt);
    QVERIFY(!gs.ok());

    bool called = false;
    Status ls;
    // An invalid path gets listener id 0 and an error, and the callback must never be called, not
    // even once at registration.
    QCOMPARE(store->listenDocument(
                 p, [&](const auto&) { called = true; }, &ls),
             Store::ListenerId(0));
    QVERIFY(!ls.ok());
    QVERIFY(!called);

    // A document path used as a collection is just as wrong.
    const std::string collection = p + "/x";
    // Appending "/x" can sometimes give a valid collection path, so the collection checks run only
    // for rows where it does not.
    if (!docs::isCollectionPath(collection)) {
        Status qs;
        QVERIFY(store->query({collection, {}, {}, {}}, &qs).empty());
        QVERIFY(!qs.ok());
        Status lq;
        QCOMPARE(store->listenQuery(
                     {collection, {}, {}, {}}, [&](const auto&) { called = true; }, &lq),
                 Store::ListenerId(0));
        QVERIFY(!lq.ok());
        QVERIFY(!called);
    }
}

void TestStore::documentListener() {
    auto store = Store::inMemory();
    QVERIFY(store->set("games/g1", Map{{"a", 1}}).ok());
    DocLog log, missing;
    Status st;
    // Registration calls back at once: the current map for g1, and nullopt for the missing
    // document.
    auto id = store->listenDocument("games/g1", log.callback(), &st);
    QVERIFY(st.ok());
    QVERIFY(id != 0);
    store->listenDocument("games/none", missing.callback());
    QCOMPARE(log.seen, (std::vector<std::optional<Map>>{Map{{"a", 1}}}));
    QCOMPARE(missing.seen, (std::vector<std::optional<Map>>{std::nullopt}));

    QVERIFY(store->set("games/g1", Map{{"a", 1}}).ok()); // same data: no call
    QVERIFY(store->set("games/g2", Map{{"a", 2}}).ok()); // another document: no call
    QVERIFY(store->remove("games/none").ok());           // still missing: no call
    // The merge, the delete and the re-creating merge each change g1, giving the three later
    // entries checked below.
    QVERIFY(store->merge("games/g1", Map{{"b", 2}}).ok());
    QVERIFY(store->remove("games/g1").ok());
    QVERIFY(store->merge("games/g1", Map{{"c", 3}}).ok());
    QCOMPARE(log.seen, (std::vector<std::optional<Map>>{Map{{"a", 1}}, Map{{"a", 1}, {"b", 2}}, std::nullopt,
                                                        Map{{"c", 3}}}));
    QCOMPARE(missing.size(), size_t(1));

    store->removeListener(id);
    // The second removal of an id already gone must have no effect and must not fail.
    store->removeListener(id); // twice is harmless
    QVERIFY(store->set("games/g1", Map{{"d", 4}}).ok());
    QCOMPARE(log.size(), size_t(4));
}

void TestStore::queryListener() {
    auto store = Store::inMemory();
    QVERIFY(store->set("players/a", Map{{"rating", 0.5}, {"country", "FR"}}).ok());
    std::vector<std::vector<std::string>> seen;
    // The query is French players by rating, descending, limit 2. The comments on the writes below
    // trace when a call is expected.
    auto id = store->listenQuery({"players", {{"country", Value("FR")}}, std::string("rating"), size_t(2)},
                                 [&](const std::vector<Document>& rows) { seen.push_back(ids(rows)); });
    QCOMPARE(seen, (std::vector<std::vector<std::string>>{{"a"}}));

    QVERIFY(store->set("players/b", Map{{"rating", 0.9}, {"country", "DE"}}).ok()); // filtered out
    QVERIFY(store->set("players/a/games/g", Map{{"rating", 0.9}}).ok());            // sub-collection
    QVERIFY(store->set("players/c", Map{{"country", "FR"}}).ok());                  // lacks the order field
    QCOMPARE(seen.size(), size_t(1));
    // d at 0.7 goes above a at 0.5, giving {d, a}. e at 0.1 is third, past the limit, so it brings
    // no call.
    QVERIFY(store->set("players/d", Map{{"rating", 0.7}, {"country", "FR"}}).ok());
    QVERIFY(store->set("players/e", Map{{"rating", 0.1}, {"country", "FR"}}).ok()); // beyond the limit
    QCOMPARE(seen.size(), size_t(2));
    // e jumps to 0.8, giving {e, d}. d then leaves the filter and a comes back, giving {e, a}. a's
    // new field gives {e, a} once more.
    QVERIFY(store->merge("players/e", Map{{"rating", 0.8}}).ok());
    QVERIFY(store->merge("players/d", Map{{"country", "DE"}}).ok());
    QVERIFY(store->merge("players/a", Map{{"extra", 1}}).ok()); // data of a row changed
    QCOMPARE(seen,
             (std::vector<std::vector<std::string>>{{"a"}, {"d", "a"}, {"e", "d"}, {"e", "a"}, {"e", "a"}}));

    // One commit touching several rows is one call.
    QVERIFY(
        store->commit({{Write::Kind::Delete, "players/e", {}}, {Write::Kind::Delete, "players/a", {}}}).ok());
    // Deleting e and a together must give one call with an empty result.
    QCOMPARE(seen.size(), size_t(6));
    QCOMPARE(seen.back(), std::vector<std::string>{});

    store->removeListener(id);
    QVERIFY(store->set("players/f", Map{{"rating", 0.5}, {"country", "FR"}}).ok());
    QCOMPARE(seen.size(), size_t(6));
}

void TestStore::heldDocumentsStayAsRead_data() {
    QTest::addColumn<QString>("collection");
    QTest::newRow("indexed") << "words";
    QTest::newRow("nested") << "rooms/r1/words";
}

// Views, the cache and readers share a document's fields: a change makes new ones for those who
// read after it and leaves what an earlier reader holds as it was.
void TestStore::heldDocumentsStayAsRead() {
    QFETCH(QString, collection);
    auto store = Store::inMemory();
    const Query words{collection.toStdString(), {}, {}, {}};
    const std::string path = words.collection + "/a";
    QVERIFY(store->set(path, Map{{"n", 1}}).ok());
    // Reading g1 once puts the document in the cache, so the view, the cache and the returned rows
    // all hold the same fields.
    QVERIFY(store->get(path)); // cached
    std::vector<std::vector<Document>> seen;
    store->listenQuery(words, [&](const std::vector<Document>& rows) { seen.push_back(rows); });
    const std::vector<Document> read = store->query(words);

    QVERIFY(store->set(path, Map{{"n", 2}}).ok());
    QVERIFY(store->merge(path, Map{{"m", 3}}).ok());
    const Map before{{"n", 1}};
    QCOMPARE(*seen.front().front().data, before);
    QCOMPARE(*read.front().data, before);
    const Map after{{"m", 3}, {"n", 2}};
    // Three calls: at registration, after the set and after the merge. The first call and the
    // earlier read still show n = 1.
    QCOMPARE(seen.size(), size_t(3));
    QCOMPARE(*seen.back().front().data, after);
    QCOMPARE(store->query(words), seen.back());
    QCOMPARE(store->get(path), std::optional<Map>(after));
}

void TestStore::removeInsideOwnCall() {
    auto store = Store::inMemory();
    int calls = 0;
    Store::ListenerId id = 0;
    // The first call runs inside listenDocument, before id is assigned, and carries nullopt.
    // Removing only when a document is present means removeListener gets the real id.
    id = store->listenDocument("games/g1", [&](const auto& doc) {
        ++calls;
        if (doc)
            store->removeListener(id);
    });
    QVERIFY(store->set("games/g1", Map{{"a", 1}}).ok());
    QVERIFY(store->set("games/g1", Map{{"a", 2}}).ok());
    // Expects the registration call and the first set's call. The second set comes after the
    // removal and must not call.
    QCOMPARE(calls, 2);
}

void TestStore::removeWaitsForCallInFlight() {
    auto store = Store::inMemory();
    std::mutex m;
    std::condition_variable cv;
    bool entered = false, release = false;
    std::atomic<bool> finished{false};
    std::atomic<int> calls{0};
    auto id = store->listenDocument("games/g1", [&](const auto& doc) {
        ++calls;
        // The registration call, with no document yet, returns at once. Only the committer's call
        // waits on the condition.
        if (!doc)
            return;
        std::unique_lock lock(m);
        entered = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
        finished = true;
    });
    std::thread committer([&] { (void)store->set("games/g1", Map{{"a", 1}}); });
    {
        std::unique_lock lock(m);
        // Waits until the committer's call is inside the listener, so the removal below starts
        // while that call is running.
        cv.wait(lock, [&] { return entered; });
    }
    bool finishedWhenRemoved = false;
    std::thread remover([&] {
        store->removeListener(id);
        // Records whether the call in flight had ended by the time removeListener returned. The
        // test expects removal to wait for it.
        finishedWhenRemoved = finished;
    });
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    remover.join();
    committer.join();
    QVERIFY(finishedWhenRemoved);
    QVERIFY(store->set("games/g1", Map{{"a", 2}}).ok());
    // The registration call plus the committer's call. The set after the removal must not add one.
    QCOMPARE(calls.load(), 2);
}

void TestStore::commitFromInsideListener() {
    auto store = Store::inMemory();
    std::vector<std::string> order;
    store->listenDocument("games/a", [&](const auto& doc) {
        if (!doc)
            return;
        order.push_back("a");
        // Commits from inside a listener call. The expected order shows b's listener runs after
        // a's returns, not nested inside it.
        QVERIFY(store->set("games/b", *doc).ok());
        order.push_back("a done");
    });
    store->listenDocument("games/b", [&](const auto& doc) {
        if (doc)
            order.push_back("b");
    });
    QVERIFY(store->set("games/a", Map{{"x", 1}}).ok());
    // The inner commit's call waits until the outer call returns, and happens before set() returns.
    QCOMPARE(order, (std::vector<std::string>{"a", "a done", "b"}));
}

// Listeners added while another thread commits, each the first of its query and of its document,
// end with every commit: a first result read before a commit is never kept past it.
void TestStore::listenersAddedDuringCommitsEndCurrent() {
    auto store = Store::inMemory();
    // Each listener number l has a query with a limit of 1000000 + l, so no two queries are equal
    // and each listener creates its own view, and a document listener on last/l.
    constexpr int listeners = 400;
    std::vector<size_t> rowCounts(listeners);
    std::vector<int64_t> seen(listeners);
    std::vector<Store::ListenerId> ids;
    std::atomic<bool> added{false};
    // The writer keeps at most a few commits ahead of the listeners added so far, so that commits
    // fall among the additions however slowly they go, and the rows (which every query listener
    // holds) stay as many as the additions, not as many as a slow machine's time allows.
    std::atomic<int> listening{0};
    int committed = 0;
    std::thread writer([&] {
        while (!added) {
            // While listening is 0 the writer may make 2 commits. After k listeners it may make
            // 2(k + 1). This keeps commits spread among the registrations and the row count near
            // 800.
            if (committed >= 2 * (listening + 1)) {
                std::this_thread::yield();
                continue;
            }
            (void)store->commit({{Write::Kind::Set, "rows/r" + std::to_string(++committed), Map{}},
                                 {Write::Kind::Set, "last/l" + std::to_string(committed % listeners),
                                  Map{{"i", committed}}}});
        }
    });
    // listening is incremented only after both listeners for l are in place, so the writer's
    // throttle counts complete pairs.
    for (int l = 0; l < listeners; ++l, ++listening) {
        ids.push_back(store->listenQuery({"rows", {}, {}, size_t(1000000 + l)},
                                         [&, l](const auto& rows) { rowCounts[size_t(l)] = rows.size(); }));
        ids.push_back(store->listenDocument("last/l" + std::to_string(l), [&, l](const auto& doc) {
            seen[size_t(l)] = doc ? docs::integerOr(*doc, "i") : 0;
        }));
    }
    added = true;
    writer.join();
    for (int l = 0; l < listeners; ++l) {
        // Every query listener must end holding all the rows, however its registration overlapped
        // the commits.
        QCOMPARE(rowCounts[size_t(l)], size_t(committed));
        // The newest commit whose number is ≡ l mod 400. With committed = 805: l = 5 gives 805 and
        // l = 6 gives 406. With committed = 3 and l = 5 it comes out negative, so 0 is expected.
        const int last = committed - ((committed - l) % listeners + listeners) % listeners;
        QCOMPARE(seen[size_t(l)], int64_t(last > 0 ? last : 0));
    }
    for (auto id : ids)
        store->removeListener(id);
}

void TestStore::concurrentCommitsArriveInOrder() {
    auto store = Store::inMemory();
    constexpr int threads = 4, perThread = 200;
    struct Log {
        std::vector<std::pair<int64_t, int64_t>> seen; // (thread, step); one listener is called at a time
    };
    // Three listeners on the same document must see identical sequences, which checks that every
    // listener is given the same order.
    Log docLog[3];
    std::vector<std::vector<std::string>> queryLog;
    for (auto& log : docLog) {
        store->listenDocument("counters/c", [&log](const auto& doc) {
            if (doc)
                log.seen.emplace_back(docs::integerOr(*doc, "t"), docs::integerOr(*doc, "i"));
        });
    }
    store->listenQuery({"counters", {}, std::string("i"), size_t(1)},
                       [&](const auto& rows) { queryLog.push_back(ids(rows)); });

    std::vector<std::thread> workers;
    workers.reserve(size_t(threads));
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 1; i <= perThread; ++i)
                (void)store->commit({{Write::Kind::Set, "counters/c", Map{{"t", t}, {"i", i}}},
                                     {Write::Kind::Set, "counters/t" + std::to_string(t), Map{{"i", i}}}});
        });
    }
    for (auto& w : workers)
        w.join();

    for (auto& log : docLog) {
        QCOMPARE(log.seen, docLog[0].seen);
        std::vector<int64_t> last(threads, 0);
        for (size_t k = 0; k < log.seen.size(); ++k) {
            auto [t, i] = log.seen[k];
            // Within one thread the steps must rise, so no commit was delivered before an earlier
            // one from the same thread.
            QVERIFY2(i > last[size_t(t)], "a thread's commits arrived out of order");
            last[size_t(t)] = i;
            // Each commit writes a new (t, i) pair, so two equal neighbours would mean a delivery
            // was repeated.
            if (k > 0)
                QVERIFY(log.seen[k] != log.seen[k - 1]);
        }
    }
    auto final = store->get("counters/c");
    QVERIFY(final);
    // The last delivery must equal the stored document, so no final change was lost.
    QCOMPARE(docLog[0].seen.back(),
             std::make_pair(docs::integerOr(*final, "t"), docs::integerOr(*final, "i")));
    QVERIFY(!queryLog.empty());
    // The query orders by i and keeps one, and its last call must match a fresh read.
    QCOMPARE(queryLog.back(), ids(store->query({"counters", {}, std::string("i"), size_t(1)})));
}

void TestStore::destroyedStoreReleasesItsListeners_data() {
    QTest::addColumn<QList<int>>("limits"); // one query listener per entry; equal limits share a view
    QTest::addColumn<bool>("removeFirst");
    QTest::newRow("one query") << QList<int>{1} << false;
    QTest::newRow("two sharing a view") << QList<int>{1, 1} << false;
    QTest::newRow("two views") << QList<int>{1, 2} << false;
    QTest::newRow("one of two removed") << QList<int>{1, 1} << true;
}

// The callbacks, and what they hold, go with the store that still has them registered.
void TestStore::destroyedStoreReleasesItsListeners() {
    QFETCH(QList<int>, limits);
    QFETCH(bool, removeFirst);
    // The callbacks capture held by value. After the reset below, only the store's registrations
    // keep the int alive.
    auto held = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = held;
    {
        auto store = Store::inMemory();
        QVERIFY(store->set("words/a", Map{{"n", 1}}).ok());
        std::vector<Store::ListenerId> registered;
        for (int limit : limits)
            registered.push_back(store->listenQuery({"words", {}, {}, size_t(limit)},
                                                    [held](const std::vector<Document>&) {}));
        store->listenDocument("words/a", [held](const std::optional<Map>&) {});
        // In the last row one listener of the shared view is removed first. The view and the other
        // listener must still be released with the store.
        if (removeFirst)
            store->removeListener(registered.front());
        // The commit makes the store call its listeners after the view was created, before the
        // store is destroyed.
        QVERIFY(store->set("words/b", Map{{"n", 2}}).ok());
        held.reset();
    }
    // Expired means every captured copy, both removed and still registered, was destroyed along
    // with the store.
    QVERIFY(watch.expired());
}

void TestStore::reopenKeepsDocuments() {
    QTemporaryDir dir;
    // A document mixing a timestamp, a nested map, a real and a mixed list, so the reopened data
    // must match value and kind.
    const Map game{{"date", docs::Timestamp{1700000000123456}},
                   {"allletters", Map{{"A", 1}, {"B", "doubled"}}},
                   {"ratio", 2.0},
                   {"words", docs::List{"cat", 3}}};
    {
        auto store = openOrFail(dir.path());
        QVERIFY(store);
        QVERIFY(store
                    ->commit({{Write::Kind::Set, "games2/g1", game},
                              {Write::Kind::Set, "games2/g2", Map{{"x", 1}}},
                              {Write::Kind::Set, "users/u1/games2/g1", Map{{"score", 7}}}})
                    .ok());
        QVERIFY(store->remove("games2/g2").ok());
        QVERIFY(store->merge("users/u1/games2/g1", Map{{"more", true}}).ok());
    }
    auto store = openOrFail(dir.path());
    QVERIFY(store);
    QCOMPARE(store->get("games2/g1"), std::optional<Map>(game));
    QCOMPARE(store->get("games2/g2"), std::nullopt);
    // The merge made in the first session must still be there after reopening, in full.
    QCOMPARE(store->get("users/u1/games2/g1"), std::optional<Map>(Map{{"score", 7}, {"more", true}}));
    QCOMPARE(qids(store->query({"games2", {}, {}, {}})), QStringList{"g1"});
}

void TestStore::survivesKill() {
    QTemporaryDir dir;
    // The child writes and leaves with _exit, running no destructors. The parent then reopens the
    // directory to check the commit was on disk when commit() returned.
    pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        std::string error;
        auto store = Store::open(dir.path().toStdString(), &error);
        bool ok = store && store
                               ->commit({{Write::Kind::Set, "games2/g1", Map{{"a", 1}}},
                                         {Write::Kind::Set, "games2/g2", Map{{"b", 2.5}}}})
                               .ok();
        _exit(ok ? 0 : 1); // no destructors: as if the process were killed
    }
    int wstatus = 0;
    QCOMPARE(waitpid(child, &wstatus, 0), child);
    // Exit code 0 means the child's store opened and its commit reported success. Only then is the
    // reopened data meaningful.
    QVERIFY(WIFEXITED(wstatus));
    QCOMPARE(WEXITSTATUS(wstatus), 0);
    auto store = openOrFail(dir.path());
    QVERIFY(store);
    QCOMPARE(store->get("games2/g1"), std::optional<Map>(Map{{"a", 1}}));
    QCOMPARE(store->get("games2/g2"), std::optional<Map>(Map{{"b", 2.5}}));
}

// A commit waiting for its sync holds up neither a read nor a query, and neither sees any of it
// before the sync has returned; a listener hears it once, after.
void TestStore::readsGoOnWhileACommitSyncs() {
    QTemporaryDir dir;
    // env is declared before store, so it is destroyed after it, and the store's files never
    // outlive their env.
    HeldSyncEnv env;
    backend::LeveldbOptions options;
    options.env = &env;
    std::string error;
    auto store = Store::open(dir.path().toStdString(), &error, options);
    QVERIFY2(store, error.c_str());
    QVERIFY(store
                ->commit({{Write::Kind::Set, "c/a", Map{{"n", Value(int64_t(1))}}},
                          {Write::Kind::Set, "c/b", Map{{"n", Value(int64_t(1))}}}})
                .ok());
    // Only c/a goes through the cache, so the reads below cover both the cached path and the
    // database path during the stall.
    QVERIFY(store->get("c/a")); // cached; c/b is left to be read from the database
    DocLog heard;
    const auto id = store->listenDocument("c/a", heard.callback());
    QCOMPARE(heard.size(), size_t(1));

    // From here on, each log sync waits in beforeLogSync until release().
    env.hold();
    Status committed{"not yet"};
    std::thread writer([&] {
        committed = store->commit({{Write::Kind::Set, "c/a", Map{{"n", Value(int64_t(2))}}},
                                   {Write::Kind::Set, "c/b", Map{{"n", Value(int64_t(2))}}}});
    });
    // Returns once the writer's commit is blocked in its log sync. The reads below happen during
    // that wait.
    env.waitForSyncs(1);
    for (const std::string path : {"c/a", "c/b"})
        QCOMPARE(store->get(path), std::optional(Map{{"n", Value(int64_t(1))}}));
    const auto rows = store->query(Query{"c", {{"n", Value(int64_t(1))}}, {}, {}});
    QCOMPARE(ids(rows), (std::vector<std::string>{"a", "b"}));
    // No row matches the new value yet: the stalled commit is not visible to queries.
    QVERIFY(store->query(Query{"c", {{"n", Value(int64_t(2))}}, {}, {}}).empty());
    QCOMPARE(heard.size(), size_t(1));
    // Lets the held sync continue. Joining the writer then means the commit has finished and its
    // listener call has run.
    env.release();
    writer.join();
    QVERIFY2(committed.ok(), committed.error.c_str());
    for (const std::string path : {"c/a", "c/b"})
        QCOMPARE(store->get(path), std::optional(Map{{"n", Value(int64_t(2))}}));
    QCOMPARE(heard.size(), size_t(2));
    store->removeListener(id);
}

void TestStore::undecodableRecordIsAnError() {
    QTemporaryDir dir;
    {
        auto store = openOrFail(dir.path());
        QVERIFY(store);
        QVERIFY(store->set("games/good", Map{{"a", 1}}).ok());
    }
    {
        leveldb::DB* raw = nullptr;
        leveldb::Options options;
        // The options do not set create_if_missing, which the directory made by the store does not
        // need.
        QVERIFY(leveldb::DB::Open(options, dir.path().toStdString(), &raw).ok());
        std::unique_ptr<leveldb::DB> db(raw);
        // Plants a truncated record, a JSON array where a map is expected, and a key containing a
        // newline.
        QVERIFY(db->Put({}, "games/broken", "{\"a\": ").ok());
        QVERIFY(db->Put({}, "games/list", "[1, 2]").ok());
        QVERIFY(db->Put({}, "not\na/path/x", "{}").ok());
    }
    // Records are read when asked for: each unreadable one is reported once, at its first read.
    std::unique_ptr<Store> store;
    // Everything the store prints to stderr during open and the reads is captured, to count the
    // reports below.
    std::string err = captureStderr([&] {
        store = openOrFail(dir.path());
        QVERIFY(store);
        QCOMPARE(store->get("games/good"), std::optional<Map>(Map{{"a", 1}}));
        Status status;
        QCOMPARE(qids(store->query({"games", {}, {}, {}}, &status)), QStringList{"good"});
        // The query still returns the readable document and reports the unreadable one through its
        // status.
        QVERIFY2(status.error.find("unreadable record") != std::string::npos, status.error.c_str());
        QCOMPARE(store->get("games/broken", &status), std::nullopt);
        QVERIFY2(status.error.find("games/broken") != std::string::npos, status.error.c_str());
        QCOMPARE(qids(store->query({"games", {}, {}, {}})), QStringList{"good"});
    });
    QVERIFY(store);
    QVERIFY2(err.find("games/broken") != std::string::npos, err.c_str());
    QVERIFY2(err.find("games/list") != std::string::npos, err.c_str());
    // Two lines, one for each bad games record, even though both queries and the get passed over
    // games/broken.
    QCOMPARE(std::count(err.begin(), err.end(), '\n'), 2);
    // A merge would build on what it cannot read; a later set over the broken key replaces it.
    QVERIFY(!store->merge("games/broken", Map{{"b", 2}}).ok());
    // A set does not need the old record, so it succeeds. The reopen below shows it replaced the
    // broken one.
    QVERIFY(store->set("games/broken", Map{{"b", 2}}).ok());
    store.reset();
    store = openOrFail(dir.path());
    QCOMPARE(store->get("games/broken"), std::optional<Map>(Map{{"b", 2}}));
}

void TestStore::damagedTableIsAnError() {
    QTemporaryDir dir;
    // Each open moves the log into a table: the document lands in a table of its own, apart from the
    // store's own records, which its bloom filter then keeps reads of those away from. The count of
    // synced writes goes with each commit, and the newest is in the table after it.
    for (int open = 0; open < 4; ++open) {
        auto store = openOrFail(dir.path());
        QVERIFY(store);
        if (open == 1)
            QVERIFY(store->set("games/g1", Map{{"a", 1}}).ok());
        if (open == 2)
            QVERIFY(store->set("other/o1", Map{{"a", 1}}).ok());
    }
    // Sorted by name, the tables are in creation order, so index 1 is the one the comment above
    // says holds g1.
    const QFileInfoList tables = QDir(dir.path()).entryInfoList({"*.ldb"}, QDir::Files, QDir::Name);
    QCOMPARE(tables.size(), 3);
    QFile table(tables.at(1).filePath());
    QVERIFY(table.open(QIODevice::ReadWrite));
    // Overwrites 8 bytes of that table with 'x', starting at offset 8.
    QVERIFY(table.seek(8));
    table.write(QByteArray(8, 'x'));
    table.close();

    auto store = openOrFail(dir.path());
    QVERIFY(store);
    // Neither read takes the document for a missing one, and nothing is written over it unseen.
    Status status;
    // The get must report leveldb's Corruption error, not nullopt with an OK status.
    QCOMPARE(store->get("games/g1", &status), std::nullopt);
    QVERIFY2(status.error.find("Corruption") != std::string::npos, status.error.c_str());
    QVERIFY(store->query({"games", {}, {}, {}}, &status).empty());
    QVERIFY2(status.error.find("Corruption") != std::string::npos, status.error.c_str());
    // The set must be refused, so it does not replace a document the store could not read.
    QVERIFY(!store->set("games/g1", Map{{"a", 2}}).ok());
}

void TestStore::secondOpenOfSameDirectoryFails() {
    QTemporaryDir dir;
    auto first = openOrFail(dir.path());
    QVERIFY(first);
    std::string error;
    // The first store still has the directory open, so the second open must fail and give a
    // reason.
    QVERIFY(!Store::open(dir.path().toStdString(), &error));
    QVERIFY(!error.empty());
}

// Builds main() without a GUI application object. The moc include supplies the slot tables for
// TestStore, which is declared in this file.
QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
