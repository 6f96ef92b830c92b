/*
 * Exercises the docs value model: JSON written and read back for every value kind, copies that
 * share lists and maps until one of them changes, the encoded text kept on shared parts, rejection
 * of bad JSON with an error, and document and collection paths. samples() feeds the round trip
 * with edge values. The sharing tests read owners() and jsonMemo() to see when a list or map is
 * shared and when its text is kept. Qt Test runs each slot alone; each _data slot supplies the
 * rows for its partner.
 */
#include "docmodel/Json.h"
#include "docmodel/Path.h"

#include <QTest>
#include <cmath>
#include <limits>
#include <thread>

class TestDocModel : public QObject {
    Q_OBJECT
private slots:
    void roundTripKeepsEveryKind();
    void copiesChangeApart();
    void encodingFollowsChanges();
    void sharedPartsEncodeOnThreads();
    void malformed_data();
    void malformed();
    void paths_data();
    void paths();
};

// Edge values for the round trip: the integer limits, NaN, both infinities, -0.0, the smallest
// subnormal 5e-324, a double beyond 2^53, control characters, an emoji, and maps whose only key is
// "$ts" or "$map". Those maps must come back as plain maps, not be read as tags.
static std::vector<docs::Value> samples() {
    using namespace docs;
    return {
        Value(),
        Value(true),
        Value(int64_t(0)),
        Value(int64_t(INT64_MIN)),
        Value(int64_t(INT64_MAX)),
        Value(1.0),
        Value(0.1),
        Value(-2.5e-300),
        Value(std::nan("")),
        Value(std::numeric_limits<double>::infinity()),
        Value(-std::numeric_limits<double>::infinity()),
        Value("text with \"quotes\" and ü"),
        Value("controls \t\n\r\b\f\x01\x1f\x7f and a backslash \\ and 😀"),
        Value(1e300),
        Value(5e-324),
        Value(123456789012345680.0),
        Value(-0.0),
        Value(""),
        Value(Timestamp{1765612345678901}),
        Value(List{Value(1), Value(1.0), Value("1"), Value(List{})}),
        Value(Map{{"a", Value(Map{{"b", Value(Timestamp{5})}})}, {"c", Value(List{Value(false)})}}),
        Value(Map{{"$ts", Value(int64_t(5))}}),
        Value(Map{{"$map", Value(Map{})}}),
        Value(Map{}),
    };
}

void TestDocModel::roundTripKeepsEveryKind() {
    const auto all = samples();
    for (size_t i = 0; i < all.size(); ++i) {
        const docs::Value& v = all[i];
        auto back = docs::fromJson(docs::toJson(v));
        QVERIFY2(back.has_value(), docs::toJson(v).c_str());
        // NaN never equals itself, so for NaN only "still a real and still NaN" is checked.
        if (v.real() && std::isnan(*v.real())) {
            QVERIFY(back->real() && std::isnan(*back->real()));
            continue;
        }
        QVERIFY2(*back == v, docs::toJson(v).c_str());
        // Checked apart from equality, so that an integer coming back as a real fails.
        QCOMPARE(int(back->kind()), int(v.kind()));
    }
    QVERIFY(docs::fromJson("1")->integer());
    QVERIFY(docs::fromJson("1.0")->real());
    // A real with no fraction is written with ".0"; otherwise it would be read back as an integer.
    QCOMPARE(docs::toJson(docs::Value(2.0)), std::string("2.0"));
    // Escapes and tags as other writers put them.
    QCOMPARE(docs::fromJson(R"( { "a" : "\u00fc\ud83d\ude00\/" , "b":[ ] } )"),
             std::optional<docs::Value>(docs::Map{{"a", "\xc3\xbc\xf0\x9f\x98\x80/"}, {"b", docs::List{}}}));
    QCOMPARE(docs::fromJson(R"({"$map": {"$ts": 5}})"), std::optional<docs::Value>(docs::Map{{"$ts", 5}}));
    // A "$ts" key alongside other keys is an ordinary map.
    QCOMPARE(docs::fromJson(R"({"$ts": 5, "x": 1})"),
             std::optional<docs::Value>(docs::Map{{"$ts", 5}, {"x", 1}}));
    QCOMPARE(docs::fromJson("-12e-1"), std::optional<docs::Value>(-1.2));
    // Text that is not UTF-8 is stored readable, each stray byte as U+FFFD.
    auto mended = docs::fromJson(docs::toJson(docs::Value("a\xff\xc3"
                                                          "b\xed\xa0\x80")));
    QVERIFY(mended && mended->text());
    // Two U+FFFD before "b" and three after: one for each stray byte.
    QCOMPARE(*mended->text(), std::string("a\xef\xbf\xbd\xef\xbf\xbd"
                                          "b\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"));
}

// Copies share their lists and maps until one of them changes, at any depth; the others never see it.
void TestDocModel::copiesChangeApart() {
    using namespace docs;
    const Value original(Map{{"games", Value(List{Value(Map{{"n", Value(1)}})})}, {"k", Value("x")}});
    Value copy = original;
    QVERIFY(copy == original);
    // The copy shares the original's map, so two owners.
    QCOMPARE(original.owners(), 2L);

    Value& games = copy.map()->at("games");
    games.list()->front().map()->insert_or_assign("n", Value(2));
    games.list()->push_back(Value("new"));
    // Changing a nested item through the copy detached it; the original is alone again.
    QCOMPARE(original.owners(), 1L);
    QVERIFY(!(copy == original));
    const List& kept = *listAt(*original.map(), "games");
    QCOMPARE(kept.size(), size_t(1));
    QCOMPARE(integerOr(*kept.front().map(), "n"), int64_t(1));
    QCOMPARE(integerOr(*listAt(*copy.map(), "games")->front().map(), "n"), int64_t(2));

    // An unchanged item stays shared with the copy it came from; equal values compare equal apart.
    Value third = copy;
    third.map()->insert_or_assign("k", Value("y"));
    // The pointers are compared: "games" is still the same list in both.
    QCOMPARE(listAt(*third.map(), "games"), listAt(*copy.map(), "games"));
    QVERIFY(Value(List{Value(1), Value(Map{})}) == Value(List{Value(1), Value(Map{})}));
    QVERIFY(Value(List{Value(1)}) < Value(List{Value(2)}));
    QVERIFY(!(Value(Map{{"a", Value(1)}}) < Value(Map{{"a", Value(1)}})));
}

// A shared list or map keeps its encoded text; a change through any copy is still written out.
void TestDocModel::encodingFollowsChanges() {
    using namespace docs;
    Value a(Map{{"k", Value(List{Value(1)})}});
    Value b = a;
    QCOMPARE(toJson(a), std::string(R"({"k":[1]})"));
    // Encoding left the text on the shared map.
    QVERIFY(a.jsonMemo() != nullptr);
    QCOMPARE(toJson(b), toJson(a));

    b.map()->insert_or_assign("x", Value(true)); // b detaches: a keeps its text
    QCOMPARE(toJson(b), std::string(R"({"k":[1],"x":true})"));
    QCOMPARE(toJson(a), std::string(R"({"k":[1]})"));

    b = Value(); // a alone holds its map again and may change it in place
    a.map()->at("k").list()->push_back(Value("two"));
    QCOMPARE(toJson(a), std::string(R"({"k":[1,"two"]})"));
    Value c(Map{{"inner", a}});
    QCOMPARE(toJson(c), std::string(R"({"inner":{"k":[1,"two"]}})"));
    // Decoding the nested value gives an equal value.
    QCOMPARE(fromJson(toJson(c)).value(), c);
}

// Threads that encode documents sharing parts at once all write them out whole.
void TestDocModel::sharedPartsEncodeOnThreads() {
    using namespace docs;
    Map letters;
    for (char c = 'A'; c <= 'Z'; ++c)
        letters[std::string(1, c)] = Value(int64_t(c % 4));
    const std::string lettersText = toJson(Value(letters)); // not shared: nothing is kept
    const Value shared(List{Value(letters), Value("tail")});
    const std::string sharedText = "[" + lettersText + R"(,"tail"])";

    constexpr int kThreads = 4;
    // 200 slots; thread t writes t, t+4, t+8, and so on, so no two threads write the same slot.
    std::vector<std::string> texts(size_t{kThreads} * 50);
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = t; i < int(texts.size()); i += kThreads)
                texts[size_t(i)] = toJson(Value(Map{{"n", Value(i)}, {"part", shared}}));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (size_t i = 0; i < texts.size(); ++i)
        QCOMPARE(texts[i], R"({"n":)" + std::to_string(i) + R"(,"part":)" + sharedText + "}");
    // After the threads, the kept text is the whole, correct encoding.
    QVERIFY(shared.jsonMemo() && *shared.jsonMemo() == sharedText);
}

void TestDocModel::malformed_data() {
    QTest::addColumn<QString>("json");
    QTest::newRow("truncated") << R"({"a": [1, 2)";
    QTest::newRow("bad timestamp") << R"({"$ts": "soon"})";
    QTest::newRow("bad real tag") << R"({"$real": "huge"})";
    // 2^64-1 is larger than INT64_MAX.
    QTest::newRow("integer out of range") << "18446744073709551615";
    QTest::newRow("empty") << "";
    QTest::newRow("leading zero") << "01";
    QTest::newRow("fraction without digits") << "1.";
    QTest::newRow("trailing comma") << "[1,]";
    QTest::newRow("missing colon") << R"({"a" 1})";
    QTest::newRow("unknown escape") << R"("\x")";
    QTest::newRow("lone surrogate") << R"("\ud800")";
    QTest::newRow("raw control character") << "\"a\nb\"";
    QTest::newRow("text after the value") << "1 2";
    QTest::newRow("tagged map holding no map") << R"({"$map": 1})";
}

void TestDocModel::malformed() {
    QFETCH(QString, json);
    std::string error;
    QVERIFY(!docs::fromJson(json.toStdString(), &error));
    // A failed parse must also set the error text.
    QVERIFY(!error.empty());
}

void TestDocModel::paths_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("document");
    QTest::addColumn<bool>("collection");
    // One segment is a collection, two a document, five a collection again; any empty segment
    // makes neither.
    QTest::newRow("collection") << "games2" << false << true;
    QTest::newRow("document") << "games2/g1" << true << false;
    QTest::newRow("sub-collection") << "users/u1/games2/g1/words" << false << true;
    QTest::newRow("empty") << "" << false << false;
    QTest::newRow("empty segment") << "users//games" << false << false;
    QTest::newRow("leading slash") << "/users/u1" << false << false;
    QTest::newRow("trailing slash") << "users/u1/" << false << false;
}

void TestDocModel::paths() {
    QFETCH(QString, path);
    QFETCH(bool, document);
    QFETCH(bool, collection);
    QCOMPARE(docs::isDocumentPath(path.toStdString()), document);
    QCOMPARE(docs::isCollectionPath(path.toStdString()), collection);
}

// Runs the slots without creating an application object.
QTEST_APPLESS_MAIN(TestDocModel)
#include "tst_docmodel.moc"
