/*
 * Turns stats and leaderboard view-model data into the flat lists QML repeaters draw. The stats
 * namespace does the work on plain Qt types; each StatsLayout wrapper fetches from a view model,
 * returns empty or 0 for a null one, and wraps results as QVariantMaps with the keys QML reads.
 * ratingChartPoints and ratingAxisLowerBound pick the same trailing window through drawnPoints.
 */
#include "stats/StatsLayout.h"

#include "platform/ui/Figures.h"
#include "stats/statsViewModel.h"

#include <algorithm>
#include <cmath>

namespace stats {
namespace {
// The last `count` points of the history (all of them when there are fewer).
QList<RatingData> drawnPoints(const QList<RatingData>& history, int count) {
    // A negative count gives no points and one above the size gives all; with 5 points and count
    // 3, mid(2) returns the last 3.
    const qsizetype n = std::clamp<qsizetype>(count, 0, history.size());
    return history.mid(history.size() - n);
}
} // namespace

// Scans from the end, so with a duplicated uid the last row wins; the result is 1-based and 0 when
// absent.
qint64 rankPosition(const QList<leaderboardObjects>& rows, const QString& uid) {
    for (qsizetype i = rows.size() - 1; i >= 0; --i)
        if (rows[i].uid == uid)
            return i + 1;
    return 0;
}

// Up to two rows either side of yourIndex, clipped to the table: yourIndex 1 of 10 rows gives 0 to
// 3, yourIndex 9 gives 7 to 9, and yourIndex -5 gives none.
QList<qint64> rankWindow(qint64 rowCount, qint64 yourIndex) {
    QList<qint64> indexes;
    for (qint64 i = std::max<qint64>(0, yourIndex - 2); i < rowCount && i <= yourIndex + 2; ++i)
        indexes.append(i);
    return indexes;
}

QList<UniqueWordSection> uniqueWordSections(const QVariantMap& wordsByLetter, const QString& searchText) {
    // QVariantMap keeps its keys in ascending order.
    QList<UniqueWordSection> sections;
    for (auto it = wordsByLetter.cbegin(); it != wordsByLetter.cend(); ++it) {
        // A section is kept when its key contains the search's first character, then its words are
        // filtered by the whole search, so a kept section can be empty and show a bare header;
        // search "ca" keeps key "C" with its words containing "ca".
        if (!searchText.isEmpty() && !it.key().contains(searchText.front(), Qt::CaseInsensitive))
            continue;
        UniqueWordSection section{it.key(), {}};
        for (const QString& word : it.value().toStringList())
            if (searchText.isEmpty() || word.contains(searchText, Qt::CaseInsensitive))
                section.words.append(word);
        sections.append(section);
    }
    return sections;
}

QList<BestWordTile> bestWordTiles(const QList<topWordLetterStruct>& letters) {
    // Tiles are made only for these types; letters of any other type are skipped.
    static const QStringList drawn{QStringLiteral("trippled"), QStringLiteral("doubled"),
                                   QStringLiteral("0"),        QStringLiteral("1"),
                                   QStringLiteral("2"),        QStringLiteral("3")};
    QList<BestWordTile> tiles;
    for (const topWordLetterStruct& letter : letters)
        if (drawn.contains(letter.type))
            tiles.append(
                {letter.id, letter.letter.left(1).toUpper() + letter.letter.mid(1).toLower(), letter.type});
    return tiles;
}

} // namespace stats

qint64 StatsLayout::rankPosition(const leaderboardVM* board, const QString& uid) {
    return board ? stats::rankPosition(board->leaderboardArrayAsStructs(), uid) : 0;
}

QVariantList StatsLayout::rankWindowRows(const leaderboardVM* board) {
    QVariantList rows;
    if (!board)
        return rows;
    const auto& all = board->leaderboardArrayAsStructs();
    // Indexing is safe because rankWindow stops below the row count.
    for (qint64 index : stats::rankWindow(all.size(), board->yourIndex()))
        rows.append(QVariantMap{{QStringLiteral("index"), index},
                                {QStringLiteral("row"), QVariant::fromValue(all[index])}});
    return rows;
}

QVariantList StatsLayout::uniqueWordRows(const QVariantMap& wordsByLetter, const QString& searchText) {
    QVariantList rows;
    for (const auto& section : stats::uniqueWordSections(wordsByLetter, searchText)) {
        // Header rows carry only their text; word rows also name their section key.
        rows.append(QVariantMap{{QStringLiteral("header"), true}, {QStringLiteral("text"), section.key}});
        for (const QString& word : section.words)
            rows.append(QVariantMap{{QStringLiteral("header"), false},
                                    {QStringLiteral("text"), word},
                                    {QStringLiteral("section"), section.key}});
    }
    return rows;
}

QVariantList StatsLayout::bestWordTiles(const statsViewModel* statsVM) {
    QVariantList tiles;
    if (!statsVM)
        return tiles;
    for (const auto& tile : stats::bestWordTiles(statsVM->bestWordArray()))
        tiles.append(QVariantMap{{QStringLiteral("id"), tile.id},
                                 {QStringLiteral("letter"), tile.letter},
                                 {QStringLiteral("type"), tile.type}});
    return tiles;
}

QVariantList StatsLayout::ratingChartPoints(const statsViewModel* statsVM, int count) {
    QVariantList points;
    if (!statsVM)
        return points;
    for (const RatingData& point : stats::drawnPoints(statsVM->ratingsToGraph(), count)) {
        const double value = Figures::ratingChartValue(point.rating);
        // A point whose chart value is NaN is left out, so the "number" values can have gaps.
        if (!std::isnan(value))
            points.append(QVariantMap{{QStringLiteral("id"), point.id},
                                      {QStringLiteral("number"), point.number},
                                      {QStringLiteral("value"), value}});
    }
    return points;
}

int StatsLayout::ratingAxisLowerBound(const statsViewModel* statsVM, int count) {
    QList<double> ratings;
    if (statsVM)
        for (const RatingData& point : stats::drawnPoints(statsVM->ratingsToGraph(), count))
            ratings.append(point.rating);
    // Uses the raw ratings of the same window, including any the chart left out.
    return Figures::ratingAxisLowerBound(ratings);
}
