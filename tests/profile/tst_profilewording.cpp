/*
 * Table-driven checks of the profile's wording helpers. Each *_data slot declares named columns
 * and rows, and QtTest runs the matching slot once per row, fetching that row's values and
 * comparing the helper's text with the expected string. The rows pin four things: the age
 * boundaries of the relative-time wording on the player's own profile and on another player's, the
 * "Last online" line, the rating tile's scaling and rounding, and English ordinal suffixes.
 */
#include "account/ProfileWording.h"
#include "tests/support/TestMain.h"

#include <QtTest>

class TestProfileWording : public QObject {
    Q_OBJECT
private slots:
    void relativeTimes_data();
    void relativeTimes();
    void lastOnline_data();
    void lastOnline();
    void ratingTile_data();
    void ratingTile();
    void ordinal_data();
    void ordinal();
};

void TestProfileWording::relativeTimes_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("other");
    // A negative age, which is a time ahead of now, reads the same as zero in both wordings.
    QTest::newRow("in the future") << qint64(-30) << "Just now"
                                   << "Just now";
    QTest::newRow("0") << qint64(0) << "Just now"
                       << "Just now";
    QTest::newRow("199") << qint64(199) << "Just now"
                         << "Just now";
    // The two wordings split at different ages. Another player's profile leaves "Just now" at 200
    // seconds. The own profile stays there until 220, the first age giving 3 whole minutes (220 /
    // 60 = 3.67, counted down to 3).
    QTest::newRow("200") << qint64(200) << "Just now"
                         << "Today";
    QTest::newRow("219") << qint64(219) << "Just now"
                         << "Today";
    QTest::newRow("220") << qint64(220) << "3 mins ago"
                         << "Today";
    QTest::newRow("3599") << qint64(3599) << "59 mins ago"
                          << "Today";
    QTest::newRow("3600") << qint64(3600) << "1 hours ago"
                          << "Today";
    QTest::newRow("59999") << qint64(59999) << "16 hours ago"
                           << "Today";
    // For another player, ages from 60000 to 119999 seconds read "Yesterday". At 120000 the day
    // count takes over: 120000 / 86400 = 1.39, counted down to 1 day.
    QTest::newRow("60000") << qint64(60000) << "16 hours ago"
                           << "Yesterday";
    QTest::newRow("86399") << qint64(86399) << "23 hours ago"
                           << "Yesterday";
    QTest::newRow("86400") << qint64(86400) << "1 days ago"
                           << "Yesterday";
    QTest::newRow("119999") << qint64(119999) << "1 days ago"
                            << "Yesterday";
    QTest::newRow("120000") << qint64(120000) << "1 days ago"
                            << "1 days ago";
    QTest::newRow("172800") << qint64(172800) << "2 days ago"
                            << "2 days ago";
    QTest::newRow("259200") << qint64(259200) << "3 days ago"
                            << "3 days ago";
}

void TestProfileWording::relativeTimes() {
    QFETCH(qint64, seconds);
    QFETCH(QString, own);
    QFETCH(QString, other);
    // Both wordings are checked against the same age, so one row pins the two thresholds side by
    // side.
    QCOMPARE(ownRelativeTime(seconds), own);
    QCOMPARE(otherRelativeTime(seconds), other);
}

void TestProfileWording::lastOnline_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("line");
    // Zero and negative ages count as an unknown last-online time and give an empty line, not
    // "now".
    QTest::newRow("unknown") << qint64(0) << "";
    QTest::newRow("negative") << qint64(-5) << "";
    QTest::newRow("1") << qint64(1) << "Last online: now";
    QTest::newRow("219") << qint64(219) << "Last online: now";
    QTest::newRow("220") << qint64(220) << "Last online: 3 mins ago";
    QTest::newRow("3599") << qint64(3599) << "Last online: 59 mins ago";
    QTest::newRow("3600") << qint64(3600) << "Last online: 1 hours ago";
    QTest::newRow("86399") << qint64(86399) << "Last online: 23 hours ago";
    QTest::newRow("86400") << qint64(86400) << "Last online: 1 days ago";
}

void TestProfileWording::lastOnline() {
    QFETCH(qint64, seconds);
    QFETCH(QString, line);
    QCOMPARE(lastOnlineText(seconds), line);
}

void TestProfileWording::ratingTile_data() {
    QTest::addColumn<double>("rating");
    QTest::addColumn<QString>("shown");
    // The stored rating is multiplied by 1000 and shown with one decimal. So 0.12345 gives 123.45,
    // which must show as 123.5, while 0.12344 gives 123.44, shown as 123.4.
    QTest::newRow("zero") << 0.0 << "0.0";
    QTest::newRow("half") << 0.5 << "500.0";
    QTest::newRow("half a tenth rounds up") << 0.12345 << "123.5";
    QTest::newRow("below half a tenth") << 0.12344 << "123.4";
    QTest::newRow("top") << 1.0 << "1000.0";
}

void TestProfileWording::ratingTile() {
    QFETCH(double, rating);
    QFETCH(QString, shown);
    QCOMPARE(ratingTileText(rating), shown);
}

void TestProfileWording::ordinal_data() {
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QString>("shown");
    // Numbers whose last two digits are 11, 12 or 13 take "th", so 111 does too. Otherwise the
    // last digit picks the suffix, so 21 gives "st" and 102 gives "nd".
    QTest::newRow("0") << qint64(0) << "0th";
    QTest::newRow("1") << qint64(1) << "1st";
    QTest::newRow("2") << qint64(2) << "2nd";
    QTest::newRow("3") << qint64(3) << "3rd";
    QTest::newRow("4") << qint64(4) << "4th";
    QTest::newRow("11") << qint64(11) << "11th";
    QTest::newRow("12") << qint64(12) << "12th";
    QTest::newRow("13") << qint64(13) << "13th";
    QTest::newRow("21") << qint64(21) << "21st";
    QTest::newRow("102") << qint64(102) << "102nd";
    QTest::newRow("111") << qint64(111) << "111th";
}

void TestProfileWording::ordinal() {
    QFETCH(qint64, number);
    QFETCH(QString, shown);
    QCOMPARE(ordinalText(number), shown);
}

LEXARO_TEST_MAIN(TestProfileWording)

#include "tst_profilewording.moc"
