#pragma once
// The figures the screens show: ratings, rating changes, places, relative times and dates. Each
// is a pure function of its input, written here once so that every screen rounds and words a
// figure the same way (JavaScript's Math.round rounds halves up, toFixed drops the sign of zero
// and toLocaleString groups digits). A value that is not finite, or too large to round exactly,
// gives the empty text. QML reaches them through the singleton `Figures`.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

class Figures : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static Figures* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    // A game's rating outcome: the stored rating times 1000 to one decimal, written with two
    // ("1234.60" for 1.23456).
    Q_INVOKABLE [[nodiscard]] static QString gameRating(double topNRating);
    // A game's rating change: the stored change times 1000 to two decimals, "+" in front when the
    // change is not below zero ("+12.30", "-4.57"); a change rounded to zero keeps its sign ("-0.00").
    Q_INVOKABLE [[nodiscard]] static QString gameRatingChange(double ratingDelta);
    // A scoreboard change, from a delta already scaled by 100: times 1000 / 100 to one decimal,
    // "+" in front when the delta is above zero ("+1.3", "-4.5", "+0.0" for 0.004).
    Q_INVOKABLE [[nodiscard]] static QString scoreboardChange(double delta);
    // A leaderboard rating: times 1000 to one decimal, then the decimal dropped ("513" for 0.51296).
    Q_INVOKABLE [[nodiscard]] static QString leaderboardRating(double rating);
    // A profile tile's rating: times 1000 to one decimal, written with one ("123.5" for 0.12345).
    Q_INVOKABLE [[nodiscard]] static QString profileRating(double rating);
    // English ordinal of a whole number ("1st", "12th", "23rd", "0th"), whatever the system's
    // locale: Qt has no ordinal formatter. Empty for a number that is not whole.
    Q_INVOKABLE [[nodiscard]] static QString ordinal(double number);

    // A rating-chart point: the rating times 1000 truncated toward zero; NaN when it cannot be
    // drawn (not finite), so the caller leaves the point out.
    Q_INVOKABLE [[nodiscard]] static double ratingChartValue(double rating);
    // The lower end of the rating chart's vertical axis (whose upper end is 1000): as much room
    // below the lowest drawn value as there is above the highest. Points that cannot be drawn are
    // skipped; the bound never exceeds 1000, so the axis stays valid even for ratings above 1.
    Q_INVOKABLE [[nodiscard]] static int ratingAxisLowerBound(const QList<double>& ratings);

    // The age of a game row in the player's own lists: "Just now", "N mins ago", "N hours ago",
    // "N days ago" (no singular).
    Q_INVOKABLE [[nodiscard]] static QString ownRelativeTime(double secondsAgo);
    // The age of a game row in another player's history: "Just now", "Today", "Yesterday",
    // "N days ago".
    Q_INVOKABLE [[nodiscard]] static QString otherRelativeTime(double secondsAgo);
    // A profile's last-online line; empty for 0 seconds or less (nothing known yet).
    Q_INVOKABLE [[nodiscard]] static QString lastOnline(double secondsAgo);

    // A game's date in the app's time zone, "June 5, 2024 at 3:41 PM"; empty for an invalid date.
    Q_INVOKABLE [[nodiscard]] static QString dateCaption(const QDateTime& when);

private:
    explicit Figures(QObject* parent = nullptr) : QObject(parent) {}
};
