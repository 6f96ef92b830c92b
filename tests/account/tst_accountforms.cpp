// The sign-up form's age rules.

#include "account/AccountForms.h"
#include "tests/support/TestMain.h"

// Data-driven cases: each _data slot fills a table, and the slot of the same name runs once per
// row, reading its columns with QFETCH.
class TestAccountForms : public QObject {
    Q_OBJECT

private slots:
    // The rows put the accepted range at 18 to 119 inclusive. ageValue reads any number, even one
    // that checkAge rejects, such as 17, -20 or the 64-bit limits. It gives 0 for text that is not
    // a number: empty, a lone sign, a leading space, letters or non-ASCII digits.
    void checkAge_data() {
        QTest::addColumn<QString>("age");
        QTest::addColumn<QString>("status");
        QTest::addColumn<qint64>("value");
        QTest::newRow("youngest") << "18"
                                  << "good" << qint64(18);
        QTest::newRow("oldest") << "119"
                                << "good" << qint64(119);
        QTest::newRow("leading zero") << "018"
                                      << "good" << qint64(18);
        QTest::newRow("leading zeros") << "00018"
                                       << "good" << qint64(18);
        QTest::newRow("plus sign") << "+30"
                                   << "good" << qint64(30);
        QTest::newRow("too young") << "17"
                                   << "bad" << qint64(17);
        QTest::newRow("too old") << "120"
                                 << "bad" << qint64(120);
        QTest::newRow("zero") << "0"
                              << "bad" << qint64(0);
        QTest::newRow("negative") << "-20"
                                  << "bad" << qint64(-20);
        QTest::newRow("empty") << ""
                               << "bad" << qint64(0);
        QTest::newRow("sign alone") << "+"
                                    << "bad" << qint64(0);
        QTest::newRow("minus alone") << "-"
                                     << "bad" << qint64(0);
        // Nineteen nines exceed 9223372036854775807, the largest qint64, so the read fails and
        // gives 0; the limit itself, on the next row, still parses.
        QTest::newRow("nineteen nines") << QString(19, u'9') << "bad" << qint64(0);
        QTest::newRow("largest 64-bit") << "9223372036854775807"
                                        << "bad" << qint64(9223372036854775807);
        QTest::newRow("smallest 64-bit") << "-9223372036854775808"
                                         << "bad" << std::numeric_limits<qint64>::min();
        QTest::newRow("space") << " 20"
                               << "bad" << qint64(0);
        QTest::newRow("letters") << "2a5"
                                 << "bad" << qint64(0);
        QTest::newRow("other digits") << QStringLiteral("\u0662\u0660") << "bad" << qint64(0);
    }
    void checkAge() {
        QFETCH(QString, age);
        QFETCH(QString, status);
        QFETCH(qint64, value);
        QCOMPARE(account::checkAge(age), status);
        QCOMPARE(account::ageValue(age), value);
    }

    // filterAgeDigits keeps only ASCII 0 to 9, in order, and drops everything else, with no cap on
    // length: "2a5" gives "25" and " +1 8 " gives "18".
    void filterAgeDigits_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("digits stay") << "0123456789"
                                     << "0123456789";
        QTest::newRow("letter inside") << "2a5"
                                       << "25";
        QTest::newRow("minus pasted") << "-21"
                                      << "21";
        QTest::newRow("spaces and signs") << " +1 8 "
                                          << "18";
        QTest::newRow("nothing left") << "abc"
                                      << "";
        QTest::newRow("no length limit") << QString(30, u'1') << QString(30, u'1');
        // The two non-ASCII digits and the space are dropped, leaving "19".
        QTest::newRow("other scripts' digits") << QStringLiteral("\u0662\u0660 19") << "19";
    }
    void filterAgeDigits() {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QCOMPARE(account::filterAgeDigits(typed), kept);
    }

    // alertDuration rounds to a tenth of a second, so 0.66 gives 0.7. The label prints whole
    // seconds without a decimal part, so 1.0 gives "1s". The first row's sum is not exactly the
    // double 0.3 before rounding, so it checks that rounding lands on 0.3 itself.
    void alertDuration_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("kept");
        QTest::addColumn<QString>("label");
        QTest::newRow("three steps of a tenth") << 0.1 + 0.1 + 0.1 << 0.3 << "Duration of alerts: 0.3s";
        QTest::newRow("whole second") << 1.0 << 1.0 << "Duration of alerts: 1s";
        QTest::newRow("shortest") << 0.1 << 0.1 << "Duration of alerts: 0.1s";
        QTest::newRow("longest") << 2.0 << 2.0 << "Duration of alerts: 2s";
        QTest::newRow("rounded up") << 0.66 << 0.7 << "Duration of alerts: 0.7s";
    }
    void alertDuration() {
        QFETCH(double, seconds);
        QFETCH(double, kept);
        QFETCH(QString, label);
        // QCOMPARE on doubles uses a fuzzy compare, which would pass the first row even with no
        // rounding at all.
        QVERIFY(account::alertDuration(seconds) == kept); // exactly, not within a tolerance
        QCOMPARE(account::alertDurationLabel(seconds), label);
    }
};

LEXARO_TEST_MAIN(TestAccountForms)
#include "tst_accountforms.moc"
