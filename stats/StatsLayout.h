#pragma once
// What the leaderboard, statistics and unique-word screens work out from the view models' data:
// the rank window around a player, the unique-word sections for a search, the best word's tiles
// and the rating chart's drawn points. Pure functions, with one QML singleton over them.

#include "stats/leaderboardVM.h"
#include "stats/statsViewModel.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace stats {

// The 1-based place of the last row of `uid`; 0 when no row is that player's.
[[nodiscard]] qint64 rankPosition(const QList<leaderboardObjects>& rows, const QString& uid);

// The indexes of the rows shown around `yourIndex`: two before it to two after it, within the rows.
[[nodiscard]] QList<qint64> rankWindow(qint64 rowCount, qint64 yourIndex);

struct UniqueWordSection {
    QString key;
    QStringList words;
    friend bool operator==(const UniqueWordSection&, const UniqueWordSection&) = default;
};

// The sections of the unique-word list: the letters of `wordsByLetter` in ascending order, each
// with its words in stored order. A search keeps the letters that contain its first character
// and, in them, the words that contain the whole search, ignoring case.
[[nodiscard]] QList<UniqueWordSection> uniqueWordSections(const QVariantMap& wordsByLetter,
                                                          const QString& searchText);

struct BestWordTile {
    QString id;
    QString letter; // capitalised: first character upper case, the rest lower case
    QString type;   // "trippled", "doubled", "0", "1", "2" or "3"
    friend bool operator==(const BestWordTile&, const BestWordTile&) = default;
};

// The tiles drawn for the best word: the entries whose type has a tile, in order.
[[nodiscard]] QList<BestWordTile> bestWordTiles(const QList<topWordLetterStruct>& letters);

} // namespace stats

class StatsLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static qint64 rankPosition(const leaderboardVM* board, const QString& uid);
    // The rows around the board's `yourIndex`, as {"index": 0-based index, "row": the row}.
    Q_INVOKABLE static QVariantList rankWindowRows(const leaderboardVM* board);
    // The unique-word sections as list rows, each section's header first: {"header": true, "text":
    // letter} or {"header": false, "text": word, "section": letter}.
    Q_INVOKABLE static QVariantList uniqueWordRows(const QVariantMap& wordsByLetter,
                                                   const QString& searchText);
    // The best word's drawn tiles, as {"id", "letter", "type"}.
    Q_INVOKABLE static QVariantList bestWordTiles(const statsViewModel* statsVM);
    // The drawn points of the rating chart (the last `count` ones) as {"id", "number", "value"};
    // a rating that cannot be drawn is left out.
    Q_INVOKABLE static QVariantList ratingChartPoints(const statsViewModel* statsVM, int count);
    // The rating axis' lower end over the same points.
    Q_INVOKABLE static int ratingAxisLowerBound(const statsViewModel* statsVM, int count);
};
