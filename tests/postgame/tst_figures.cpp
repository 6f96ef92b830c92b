/*
 * Data-driven Qt tests of the Figures functions that turn stored values into the text, chart
 * values and axis bounds the screens show. textFigures() maps each text figure's name to its
 * function, so one table of name, input and expected text drives all of them through a single test
 * method. The default locale is German for the whole run, which shows that the output does not
 * depend on the locale's decimal separator or ordinals. Every registered text figure also gets
 * NaN, both infinities and ±1e300 as inputs, and each must give an empty string.
 */
#include "platform/ui/Figures.h"
#include "tests/support/TestMain.h"

#include <QTimeZone>
#include <cmath>
#include <limits>

// Every figure a screen shows, from the values the stored documents can hold.
class TestFigures : public QObject {
    Q_OBJECT

private slots:
    // A locale with a decimal comma and other ordinals must change none of the figures.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    // Leaves US English as the default, not whatever default was in force before initTestCase.
    void cleanupTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void textFigure_data();
    void textFigure();
    void ratingChartValue_data();
    void ratingChartValue();
    void ratingAxisLowerBound_data();
    void ratingAxisLowerBound();
    void dateCaption_data();
    void dateCaption();
};

namespace {

using TextFigure = QString (*)(double);

// A function-local static built on first use; its keys are the names the data rows use, and one
// loop walks it to add the no-figure rows for every function.
const QHash<QString, TextFigure>& textFigures() {
    static const QHash<QString, TextFigure> figures{
        {QStringLiteral("gameRating"), &Figures::gameRating},
        {QStringLiteral("gameRatingChange"), &Figures::gameRatingChange},
        {QStringLiteral("scoreboardChange"), &Figures::scoreboardChange},
        {QStringLiteral("leaderboardRating"), &Figures::leaderboardRating},
        {QStringLiteral("profileRating"), &Figures::profileRating},
        {QStringLiteral("ordinal"), &Figures::ordinal},
        {QStringLiteral("ownRelativeTime"), &Figures::ownRelativeTime},
        {QStringLiteral("otherRelativeTime"), &Figures::otherRelativeTime},
        {QStringLiteral("lastOnline"), &Figures::lastOnline},
    };
    return figures;
}

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

} // namespace

void TestFigures::textFigure_data() {
    QTest::addColumn<QString>("figure");
    QTest::addColumn<double>("input");
    QTest::addColumn<QString>("expected");

    const auto row = [](const char* figure, double input, const char* expected) {
        // The tag prints the input with 17 significant digits, enough to tell apart any two
        // different doubles, such as 0.00125 and -0.00125 for the same figure.
        QTest::addRow("%s(%.17g)", figure, input)
            << QString::fromLatin1(figure) << input << QString::fromUtf8(expected);
    };

    // Ratings are stored as fractions and shown times 1000, rounded to tenths and printed with two
    // decimals: 1.23456 gives 1234.56, which rounds to 1234.6 and shows as 1234.60.
    row("gameRating", 1.23456, "1234.60");
    row("gameRating", 1.5, "1500.00");
    row("gameRating", 0, "0.00");
    row("gameRating", 0.00125, "1.30");   // 12.5 tenths
    row("gameRating", -0.00125, "-1.30"); // -12.5 tenths: away from zero, not up
    row("gameRating", 123456789.0, "123456789000.00");

    // Changes are shown times 1000 with two decimals and always with a sign: -0.004567 gives
    // -4.567, shown as -4.57.
    row("gameRatingChange", -0.004567, "-4.57");
    row("gameRatingChange", 0.0123, "+12.30");
    row("gameRatingChange", 0, "+0.00");
    // Negative zero counts as zero and gets a plus, but a tiny negative such as -0.000004 (-0.004
    // points) keeps its minus even though it rounds to 0.00.
    row("gameRatingChange", -0.0, "+0.00");
    row("gameRatingChange", -0.000004, "-0.00");
    row("gameRatingChange", 0.000004, "+0.00");
    row("gameRatingChange", -0.000045, "-0.05"); // -4.5 hundredths
    row("gameRatingChange", 0.000045, "+0.05");

    // Scoreboard changes are times 10 with one decimal: 0.127 gives 1.27, shown as +1.3. Unlike
    // gameRatingChange, an exact zero shows no sign.
    row("scoreboardChange", 0.127, "+1.3");
    row("scoreboardChange", -0.45, "-4.5");
    row("scoreboardChange", 0.004, "+0.0");
    row("scoreboardChange", -0.0004, "-0.0");
    row("scoreboardChange", 0, "0.0");

    // Leaderboard ratings are rounded to tenths first and then cut to a whole number: 512.96
    // becomes 513.0 and shows 513, while 512.9 stays 512.9 and shows 512.
    row("leaderboardRating", 0.51296, "513");
    row("leaderboardRating", 0.5129, "512");
    row("leaderboardRating", 0.99996, "1000");
    row("leaderboardRating", 0, "0");
    row("leaderboardRating", -0.0123, "-12");
    row("leaderboardRating", -0.00095, "-1"); // -9.5 tenths round to -10
    row("leaderboardRating", 0.00095, "1");

    row("profileRating", 0.5, "500.0");
    // One decimal here: 0.12345 gives 123.45, which rounds up to 123.5.
    row("profileRating", 0.12345, "123.5");
    row("profileRating", 0, "0.0");
    row("profileRating", -0.00125, "-1.3");

    row("ordinal", 1, "1st");
    row("ordinal", 2, "2nd");
    row("ordinal", 3, "3rd");
    row("ordinal", 4, "4th");
    // 11 to 13 take "th" even though they end in 1, 2 and 3, and so do 111 and 1012. A negative
    // takes the suffix of its magnitude, and a non-integer gives no text.
    row("ordinal", 11, "11th");
    row("ordinal", 12, "12th");
    row("ordinal", 13, "13th");
    row("ordinal", 21, "21st");
    row("ordinal", 22, "22nd");
    row("ordinal", 23, "23rd");
    row("ordinal", 101, "101st");
    row("ordinal", 111, "111th");
    row("ordinal", 1012, "1012th");
    row("ordinal", 0, "0th");
    row("ordinal", -1, "-1st");
    row("ordinal", -12, "-12th");
    row("ordinal", 1.5, "");

    // Inputs are seconds ago. Below 220 the text is "Just now"; above that it counts whole units,
    // cut down, in the plural even for one: 220 s is 3.67 minutes and shows "3 mins ago".
    row("ownRelativeTime", -30, "Just now");
    row("ownRelativeTime", 219, "Just now");
    row("ownRelativeTime", 220, "3 mins ago");
    row("ownRelativeTime", 3599, "59 mins ago");
    row("ownRelativeTime", 3600, "1 hours ago");
    row("ownRelativeTime", 86399, "23 hours ago");
    row("ownRelativeTime", 86400, "1 days ago");
    row("ownRelativeTime", 172800, "2 days ago");

    // Thresholds differ from ownRelativeTime: "Today" from 200 s, "Yesterday" from 60000 s, then
    // whole days, so 120000 s (1.39 days) shows "1 days ago".
    row("otherRelativeTime", -30, "Just now");
    row("otherRelativeTime", 199, "Just now");
    row("otherRelativeTime", 200, "Today");
    row("otherRelativeTime", 59999, "Today");
    row("otherRelativeTime", 60000, "Yesterday");
    row("otherRelativeTime", 119999, "Yesterday");
    row("otherRelativeTime", 120000, "1 days ago");
    row("otherRelativeTime", 259200, "3 days ago");

    // Zero and negative ages give no text. From 1 s up, the output follows ownRelativeTime with
    // "now" instead of "Just now".
    row("lastOnline", 0, "");
    row("lastOnline", -5, "");
    row("lastOnline", 1, "Last online: now");
    row("lastOnline", 219, "Last online: now");
    row("lastOnline", 220, "Last online: 3 mins ago");
    row("lastOnline", 3599, "Last online: 59 mins ago");
    row("lastOnline", 3600, "Last online: 1 hours ago");
    row("lastOnline", 86399, "Last online: 23 hours ago");
    row("lastOnline", 86400, "Last online: 1 days ago");

    // Values that have no figure: nothing is shown rather than a wrong or undefined number.
    for (auto it = textFigures().cbegin(); it != textFigures().cend(); ++it) {
        // row reads the name through a raw pointer, so this byte array must outlive each row call
        // within the iteration.
        const QByteArray name = it.key().toLatin1();
        row(name.constData(), notANumber, "");
        row(name.constData(), inf, "");
        row(name.constData(), -inf, "");
        row(name.constData(), 1e300, "");
        row(name.constData(), -1e300, "");
    }
}

void TestFigures::textFigure() {
    QFETCH(QString, figure);
    QFETCH(double, input);
    QFETCH(QString, expected);
    // Every figure name in the data is a key of textFigures(); for any other name, value() would
    // return a null function pointer.
    QCOMPARE(textFigures().value(figure)(input), expected);
}

void TestFigures::ratingChartValue_data() {
    QTest::addColumn<double>("rating");
    QTest::addColumn<double>("expected");
    // Chart values are times 1000 and truncated toward zero, not rounded: 0.51296 charts as 512
    // and -0.0123 as -12. Non-finite ratings chart as NaN.
    QTest::newRow("truncated") << 0.51296 << 512.0;
    QTest::newRow("whole") << 0.5 << 500.0;
    QTest::newRow("negative toward zero") << -0.0123 << -12.0;
    QTest::newRow("not finite") << notANumber << notANumber;
    QTest::newRow("infinite") << inf << notANumber;
}

void TestFigures::ratingChartValue() {
    QFETCH(double, rating);
    QFETCH(double, expected);
    const double value = Figures::ratingChartValue(rating);
    // NaN never compares equal to itself, so a NaN expectation is checked with isnan instead of
    // QCOMPARE.
    if (std::isnan(expected))
        QVERIFY(std::isnan(value));
    else
        QCOMPARE(value, expected);
}

void TestFigures::ratingAxisLowerBound_data() {
    QTest::addColumn<QList<double>>("ratings");
    QTest::addColumn<int>("expected");
    // Each expected bound is the lowest truncated chart value minus the gap between the highest
    // one and 1000: 500 − (1000 − 750) = 250, and for one rating 900 − (1000 − 900) = 800.
    QTest::newRow("three ratings") << QList<double>{0.5, 0.75, 0.625} << 250;
    QTest::newRow("one rating") << QList<double>{0.9} << 800;
    // 0.51296 counts as 512, not 513: 512 − (1000 − 600) = 112.
    QTest::newRow("truncated") << QList<double>{0.51296, 0.6} << 112;
    QTest::newRow("none drawn") << QList<double>{} << 0;
    QTest::newRow("all perfect") << QList<double>{1.0, 1.0} << 1000;
    // Values above 1000 count as 1000: 1200 would otherwise give 1200 − (1000 − 1200) = 1400.
    QTest::newRow("above one stays on the axis") << QList<double>{1.2} << 1000;
    QTest::newRow("below zero") << QList<double>{-0.1, 0.5} << -600;
    QTest::newRow("not finite skipped") << QList<double>{notANumber, 0.9, inf} << 800;
    QTest::newRow("huge") << QList<double>{1e300} << 1000;
    // The bound stops at int's minimum instead of wrapping around.
    QTest::newRow("hugely negative") << QList<double>{-1e300} << std::numeric_limits<int>::min();
}

void TestFigures::ratingAxisLowerBound() {
    QFETCH(QList<double>, ratings);
    QFETCH(int, expected);
    QCOMPARE(Figures::ratingAxisLowerBound(ratings), expected);
}

void TestFigures::dateCaption_data() {
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("expected");
    // Seconds are dropped, not rounded: 15:41:59 shows as 3:41 PM.
    QTest::newRow("afternoon") << QDateTime(QDate(2024, 6, 5), QTime(15, 41, 59), QTimeZone::utc())
                               << QStringLiteral("June 5, 2024 at 3:41 PM");
    // 17:41 at UTC+2 is 15:41 UTC, so the caption shows the time in the app's zone, which is UTC
    // here, and not in the value's own offset.
    QTest::newRow("shown in the app's zone")
        << QDateTime(QDate(2024, 6, 5), QTime(17, 41), QTimeZone(2 * 3600))
        << QStringLiteral("June 5, 2024 at 3:41 PM");
    // The midnight hour shows as 12 AM.
    QTest::newRow("just after midnight") << QDateTime(QDate(2023, 12, 31), QTime(0, 5), QTimeZone::utc())
                                         << QStringLiteral("December 31, 2023 at 12:05 AM");
    QTest::newRow("noon") << QDateTime(QDate(2025, 1, 10), QTime(12, 0), QTimeZone::utc())
                          << QStringLiteral("January 10, 2025 at 12:00 PM");
    // An invalid date gives an empty caption.
    QTest::newRow("invalid") << QDateTime() << QString();
}

void TestFigures::dateCaption() {
    QFETCH(QDateTime, when);
    QFETCH(QString, expected);
    QCOMPARE(Figures::dateCaption(when), expected);
}

LEXARO_TEST_MAIN(TestFigures)

#include "tst_figures.moc"
