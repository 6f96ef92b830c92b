/*
 * Builds the app-side country tables once from the fixed docs arrays and answers lookups against
 * them: code to name, name to code, code to flag image, and the flag picker's rows. Name and code
 * lookups match exactly against lower-cased copies, so only lower-case text can match, and lengths
 * are counted in grapheme clusters.
 */
#include "model/Countries.h"

#include "docmodel/CountryTable.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <iterator>

namespace {

struct Tables {
    QStringList codes;
    QStringList names;
    QStringList lowerCodes;
    QStringList lowerNames;
};

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

const Tables& tables() {
    // Initialised once, on first call, and shared by every later lookup; the four lists stay
    // aligned row by row.
    static const Tables t = [] {
        Tables built;
        for (std::size_t row = 0; row < docs::kCountryCount; ++row) {
            built.codes.append(fromUtf8(docs::kCountryCodes[row]));
            built.names.append(fromUtf8(docs::kCountryNames[row]));
            built.lowerCodes.append(built.codes.last().toLower());
            // Keeps the no-break spaces: a caller's lower-cased name still carries them.
            built.lowerNames.append(built.names.last().toLower());
        }
        return built;
    }();
    return t;
}

// Counts boundaries after the start, so a letter with a combining accent counts as one character
// and an empty string as 0.
qsizetype characterCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

struct EarnedFlag {
    const char* code;
    qint64 gamesPlayed;
};
constexpr EarnedFlag kEarnedFlags[] = {{"1k", 1000}, {"2k", 2500}, {"5k", 5000}};

} // namespace

const QStringList& countryCodes() {
    return tables().codes;
}
const QStringList& countryNames() {
    return tables().names;
}

QString countryNameForCode(const QString& text) {
    if (characterCount(text) != 2)
        return text;
    const Tables& t = tables();
    // Upper-case input never matches the lowered codes, so "US" returns "USA".
    const qsizetype row = t.lowerCodes.indexOf(text);
    return row < 0 ? QStringLiteral("USA") : t.names.at(row);
}

QString countryCodeForName(const QString& text) {
    if (characterCount(text) < 3)
        return text;
    const Tables& t = tables();
    const qsizetype row = t.lowerNames.indexOf(text);
    return row < 0 ? QStringLiteral("us") : t.codes.at(row);
}

QUrl flagSource(const QString& code) {
    if (!tables().codes.contains(code))
        return {};
    return QUrl(QStringLiteral("qrc:/resources/flags/%1.svg").arg(code));
}

QList<int> flagPickerRows(qint64 gamesPlayed) {
    const QStringList& codes = countryCodes();
    QList<int> rows;
    rows.reserve(codes.size());
    for (int row = 0; row < codes.size(); ++row) {
        const auto earned =
            std::find_if(std::begin(kEarnedFlags), std::end(kEarnedFlags),
                         [&](const EarnedFlag& flag) { return codes.at(row) == QLatin1String(flag.code); });
        // A flag not in kEarnedFlags is always listed; an earned one only from its threshold, so
        // 2,600 games lists "1k" and "2k" but not "5k".
        if (earned == std::end(kEarnedFlags) || gamesPlayed >= earned->gamesPlayed)
            rows.append(row);
    }
    return rows;
}
