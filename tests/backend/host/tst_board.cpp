/*
 * Checks the word list loader and the board analysis that scores words against a status per
 * letter. A fixture board gives each letter points, a doubling or tripling multiplier, or a
 * disabled status, and the fixture word list comes from the test data. Single words are judged
 * through `judge` and `valueOf`, and the whole list through `possibleWords`. All three must agree
 * on each word's value and on its rank, where equal values share a rank and the next rank skips
 * past them.
 */
#include "backend/game/Board.h"
#include "backend/game/WordList.h"

#include <QTest>

using namespace backend;

namespace {

// a b c e t score 1 2 3 1 1; d doubles, r triples; f o q x z are disabled; the rest score 0.
Letters fixtureLetters() {
    // The array is indexed by letter, 'a' at 0.
    Letters l;
    // Every letter starts at zero points, so only the letters set below differ from a plain
    // zero-scoring letter.
    for (auto& s : l)
        s = {LetterStatus::Kind::Points, 0};
    // Indexes by `c - 'a'`, so it is only meant for lower-case letters.
    auto set = [&](char c, LetterStatus s) { l[size_t(c - 'a')] = s; };
    set('a', {LetterStatus::Kind::Points, 1});
    set('b', {LetterStatus::Kind::Points, 2});
    set('c', {LetterStatus::Kind::Points, 3});
    set('e', {LetterStatus::Kind::Points, 1});
    set('t', {LetterStatus::Kind::Points, 1});
    set('d', {LetterStatus::Kind::Doubled, 0});
    set('r', {LetterStatus::Kind::Trippled, 0});
    for (char c : std::string("foqxz"))
        set(c, {LetterStatus::Kind::Disabled, 0});
    return l;
}

// Every test needs this list, so a list that cannot be read ends the run through `qFatal` with the
// loader's error.
std::shared_ptr<const WordList> fixtureWords() {
    std::string error;
    auto list = WordList::load(LEXARO_HOST_TEST_DATA "/words.txt", &error);
    if (!list)
        qFatal("%s", error.c_str());
    return list;
}

} // namespace

class TestBoard : public QObject {
    Q_OBJECT
private slots:
    void loadKeepsOnlyLowerCaseWordsOnce();
    void judge_data();
    void judge();
    void possibleWordsBestFirstTiesInListOrder();
    void valueNeverOverflows();
};

// The expected string gives the kept words in file order, and the count of 23 words that the later
// tests rely on.
void TestBoard::loadKeepsOnlyLowerCaseWordsOnce() {
    auto list = fixtureWords();
    QStringList words;
    for (size_t i = 0; i < list->size(); ++i)
        words << QString::fromStdString(std::string(list->word(i)));
    // "a" is too short, "Zebra", "don't" and "café" are not plain lower-case, "cat" comes twice and
    // "crlf" ends in a carriage return.
    QCOMPARE(words.join(' '),
             QString("at cat bat bad add dd rat red tab bet zap ss be bee cab tact bear beat "
                     "ox eel tree treed crlf"));
    // "a" was dropped at load, so looking it up finds nothing.
    QVERIFY(!list->find("a"));
    // `find` gives the position in the loaded order: at is 0, cat is 1, and so on, so treed, the
    // last but one kept word, is 21.
    QCOMPARE(*list->find("treed"), uint32_t(21));
}

// Worked values: cat = 3+1+1 = 5; add = 1×2×2 = 4; treed = (1+0+1+1+0)×3×2 = 18; bear =
// (2+1+1+0)×3 = 12.
void TestBoard::judge_data() {
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("possible");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<qint64>("rank");

    QTest::newRow("points add up") << "cat" << true << 5ll << 9ll;
    QTest::newRow("each doubling letter doubles") << "add" << true << 4ll << 11ll;
    QTest::newRow("doubling and tripling multiply") << "treed" << true << 18ll << 1ll;
    QTest::newRow("tripling letter") << "bear" << true << 12ll << 2ll;
    // Five words score 6, so all five take rank 4, and the next value, 5, takes rank 4+5 = 9.
    QTest::newRow("ties share a rank") << "tact" << true << 6ll << 4ll;
    QTest::newRow("rank after a tie skips") << "beat" << true << 5ll << 9ll;
    QTest::newRow("zero-point word") << "ss" << true << 0ll << 19ll;
    // The multipliers only scale points, so two doublings of zero points stay 0, ranked last with
    // ss.
    QTest::newRow("multipliers without points") << "dd" << true << 0ll << 19ll;
    QTest::newRow("upper-case input") << "TrEeD" << true << 18ll << 1ll;
    QTest::newRow("disabled letter") << "zap" << false << 0ll << 0ll;
    QTest::newRow("disabled letter among scoring ones") << "crlf" << false << 0ll << 0ll;
    QTest::newRow("not in the list") << "tea" << false << 0ll << 0ll;
    QTest::newRow("too short for the list") << "a" << false << 0ll << 0ll;
    QTest::newRow("not letters") << "be!" << false << 0ll << 0ll;
    QTest::newRow("accented") << "café" << false << 0ll << 0ll;
    QTest::newRow("empty") << "" << false << 0ll << 0ll;
    QTest::newRow("longer than any word") << QString(200, 'e') << false << 0ll << 0ll;
}

// A judged word comes back lower-cased, while `valueOf` is fed the input as given, so both paths
// must accept mixed case.
void TestBoard::judge() {
    QFETCH(QString, word);
    QFETCH(bool, possible);
    QFETCH(qint64, value);
    QFETCH(qint64, rank);

    const BoardAnalysis board(fixtureLetters(), fixtureWords());
    const std::string w = word.toStdString();
    const auto judged = board.judge(w);
    QCOMPARE(judged.has_value(), possible);
    if (possible) {
        QCOMPARE(judged->word, word.toLower().toStdString());
        QCOMPARE(judged->value, value);
        QCOMPARE(judged->rank, rank);
        bool valuePossible = false;
        // The static `valueOf` must give the same value as `judge` and report the word as possible
        // through its out flag.
        QCOMPARE(BoardAnalysis::valueOf(fixtureLetters(), w, &valuePossible), value);
        QVERIFY(valuePossible);
    }
}

// The expected order is by value first, and then by list order within a value, e.g. bad, rat, red,
// cab, tact.
void TestBoard::possibleWordsBestFirstTiesInListOrder() {
    const BoardAnalysis board(fixtureLetters(), fixtureWords());
    QStringList got;
    for (const ScoredWord& w : board.possibleWords())
        got << QString("%1:%2:%3").arg(QString::fromStdString(w.word)).arg(w.value).arg(w.rank);
    QCOMPARE(got.join(' '), QString("treed:18:1 bear:12:2 tree:9:3 bad:6:4 rat:6:4 red:6:4 cab:6:4 tact:6:4 "
                                    "cat:5:9 beat:5:9 bat:4:11 add:4:11 tab:4:11 bet:4:11 bee:4:11 be:3:16 "
                                    "at:2:17 eel:2:17 dd:0:19 ss:0:19"));
    // 20 is the 23 kept words less zap, ox and crlf, each holding a disabled letter.
    QCOMPARE(board.totalPossibleWords(), qint64(20));

    // The list given as plain words analyses the same.
    const BoardAnalysis fromWords(fixtureLetters(), std::vector<std::string>{"ss", "treed", "zap", "Bear"});
    QCOMPARE(fromWords.totalPossibleWords(), qint64(2));
    QCOMPARE(fromWords.possibleWords().front().word, std::string("treed"));
    // A board built with no letters and no words judges nothing as possible.
    QVERIFY(!BoardAnalysis().judge("treed"));
}

// c is 3 points times 3^60 from the sixty r's, far past int64 (3^40 alone exceeds it). The value
// saturates at the maximum instead of wrapping, whatever the order of the letters, while sixty
// triplings of zero points stay 0.
void TestBoard::valueNeverOverflows() {
    Letters l = fixtureLetters();
    const std::string word = "c" + std::string(60, 'r');
    QCOMPARE(BoardAnalysis::valueOf(l, word), std::numeric_limits<int64_t>::max());
    QCOMPARE(BoardAnalysis::valueOf(l, std::string(60, 'r')), int64_t(0));
    QCOMPARE(BoardAnalysis::valueOf(l, std::string(60, 'r') + "c"), std::numeric_limits<int64_t>::max());
}

QTEST_APPLESS_MAIN(TestBoard)
#include "tst_board.moc"
