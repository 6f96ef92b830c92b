/*
 * Tests the country tables and the lookups built on them. It checks that codes and names are
 * paired and unique, and that chosen rows sit at fixed places. It also checks that the host's
 * docs::kCountryCodes and countryRow agree with the client lists. The name and code lookups are
 * tested by what player-seen character count they accept, how they treat case and no-break spaces,
 * and what they fall back to. flagSource must build a resource URL only for listed codes, and
 * every listed code must have a valid SVG.
 */
#include "docmodel/CountryTable.h"
#include "model/Countries.h"
#include "tests/support/TestMain.h"

#include <QFile>
#include <QSet>
#include <QSvgRenderer>

class TestCountries : public QObject {
    Q_OBJECT

private slots:
    void tablesArePairedAndUnique();
    void nameForCode_data();
    void nameForCode();
    void codeForName_data();
    void codeForName();
    void flagSource_data();
    void flagSource();
    void everyCodeHasAFlag();
};

void TestCountries::tablesArePairedAndUnique() {
    const QStringList& codes = countryCodes();
    const QStringList& names = countryNames();
    QCOMPARE(codes.size(), 256);
    QCOMPARE(names.size(), 256);
    // Codes must be unique as written, but names must be unique even after lower-casing, because
    // codeForName matches the lower-cased form.
    QCOMPARE(QSet<QString>(codes.begin(), codes.end()).size(), 256);
    QSet<QString> lowerNames;
    for (const QString& name : names)
        lowerNames.insert(name.toLower());
    QCOMPARE(lowerNames.size(), 256);
    for (const QString& code : codes) {
        QCOMPARE(code.size(), 2);
        QCOMPARE(code, code.toLower());
    }
    // Rows that fix the order: the picker's first and last flags, and the moved rows.
    QCOMPARE(codes.first(), QStringLiteral("af"));
    QCOMPARE(codes.indexOf(QStringLiteral("hk")), codes.indexOf(QStringLiteral("cn")) + 1);
    QCOMPARE(codes.indexOf(QStringLiteral("vg")), 31);
    QCOMPARE(codes.indexOf(QStringLiteral("de")), 83);
    QCOMPARE(codes.indexOf(QStringLiteral("kp")), 117);
    QCOMPARE(codes.indexOf(QStringLiteral("us")), 232);
    QCOMPARE(codes.mid(245), QStringList({"bk", "rf", "bu", "gk", "of", "pp", "1k", "2k", "5k", "ut", "lx"}));
    QCOMPARE(names.at(203).size(), 44);
    // These codes must not appear in the table.
    for (const char* absent : {"bq", "cw", "ru", "sx"})
        QVERIFY(!codes.contains(QLatin1String(absent)));
    // The host validates against the same rows.
    QCOMPARE(QString::fromUtf8(docs::kCountryCodes[251].data(), 2), QStringLiteral("1k"));
    QCOMPARE(docs::countryRow("lx"), std::optional<std::size_t>(255));
    // The host lookup is case-sensitive: "lx" finds row 255, while "LX" finds nothing.
    QCOMPARE(docs::countryRow("LX"), std::nullopt);
}

// Text of exactly two player-seen characters is looked up as a code and falls back to "USA" when
// no row matches, upper case included. Text of any other length comes back unchanged.
void TestCountries::nameForCode_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("code") << "us"
                          << "United States of America";
    QTest::newRow("upper case matches nothing") << "US"
                                                << "USA";
    QTest::newRow("three characters unchanged") << "usa"
                                                << "usa";
    QTest::newRow("own flag") << "lx"
                              << "Lexaro";
    QTest::newRow("earned flag") << "1k"
                                 << "1k Games Flag";
    QTest::newRow("2.5k flag") << "2k"
                               << "2.5k Games Flag";
    QTest::newRow("accented name") << "re"
                                   << "R\u00e9union";
    QTest::newRow("no-break spaces") << "cg"
                                     << "Congo\u00a0(Brazzaville)\u00a0";
    QTest::newRow("unknown code") << "zz"
                                  << "USA";
    QTest::newRow("empty unchanged") << ""
                                     << "";
    QTest::newRow("one character unchanged") << "u"
                                             << "u";
    QTest::newRow("path-like unchanged") << "../x"
                                         << "../x";
    // Two characters the player sees, three UTF-16 units: e + combining acute, then s.
    QTest::newRow("combining mark counts once") << "e\u0301s"
                                                << "USA";
    // One flag emoji: four UTF-16 units, two code points, one character.
    QTest::newRow("flag emoji is one character") << "\U0001F1FA\U0001F1F8"
                                                 << "\U0001F1FA\U0001F1F8";
}

void TestCountries::nameForCode() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(countryNameForCode(text), expected);
}

// Text is matched only against the lower-cased names, with no-break spaces kept as they are. A
// miss falls back to "us". Text of two player-seen characters, or an empty string, passes through
// unchanged as if it were already a code.
void TestCountries::codeForName_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("lower-cased name") << "germany"
                                      << "de";
    QTest::newRow("name as written matches nothing") << "Germany"
                                                     << "us";
    QTest::newRow("no-break space kept") << "korea\u00a0(north)"
                                         << "kp";
    QTest::newRow("ordinary blank for no-break space") << "korea (north)"
                                                       << "us";
    QTest::newRow("trailing no-break space") << "antarctica\u00a0"
                                             << "aq";
    QTest::newRow("accented name") << "c\u00f4te d'ivoire"
                                   << "ci";
    QTest::newRow("longest name") << "south georgia and the south sandwich islands"
                                  << "gs";
    QTest::newRow("own flag") << "5k games flag"
                              << "5k";
    QTest::newRow("code passes through") << "de"
                                         << "de";
    QTest::newRow("empty passes through") << ""
                                          << "";
    // A placeholder value is not two characters and matches no lower-cased name, so it falls back
    // to "us".
    QTest::newRow("pending") << "Pending"
                             << "us";
    // Two characters the player sees, three UTF-16 units.
    QTest::newRow("combining mark counts once") << "e\u0301e"
                                                << "e\u0301e";
}

void TestCountries::codeForName() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(countryCodeForName(text), expected);
}

// Only codes listed in the table give a URL, and it is built from the code as written. Anything
// else, such as upper case, paths or URLs, gives an empty QUrl.
void TestCountries::flagSource_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QUrl>("expected");
    QTest::newRow("country") << "de" << QUrl("qrc:/resources/flags/de.svg");
    QTest::newRow("earned flag") << "5k" << QUrl("qrc:/resources/flags/5k.svg");
    QTest::newRow("upper case") << "DE" << QUrl();
    QTest::newRow("unknown") << "zz" << QUrl();
    QTest::newRow("placeholder country") << "pending" << QUrl();
    QTest::newRow("empty") << "" << QUrl();
    QTest::newRow("parent directory") << "../x" << QUrl();
    QTest::newRow("path through a code") << "us/../../etc" << QUrl();
    QTest::newRow("absolute path") << "/etc/passwd" << QUrl();
    QTest::newRow("url") << "file:///etc/passwd" << QUrl();
}

void TestCountries::flagSource() {
    QFETCH(QString, code);
    QFETCH(QUrl, expected);
    QCOMPARE(::flagSource(code), expected);
}

// A qrc URL's path with ':' in front is the Qt resource path, so QFile and QSvgRenderer can open
// the very file the URL points to.
void TestCountries::everyCodeHasAFlag() {
    for (const QString& code : countryCodes()) {
        const QUrl url = ::flagSource(code);
        const QString path = QLatin1Char(':') + url.path();
        QVERIFY2(QFile::exists(path), qPrintable(code));
        // Having the file is not enough: it must also parse as an SVG.
        QVERIFY2(QSvgRenderer(path).isValid(), qPrintable(code));
    }
}

LEXARO_TEST_MAIN(TestCountries)

#include "tst_countries.moc"
