/*
 * Declares the row value type and the view model that publishes a leaderboard to QML as read-only
 * properties, each with its own change signal. Rows and raw maps are parallel lists built from the
 * same entries. listenLeaderboard is the only method that fills them, and the values change only
 * when a whole snapshot has been read.
 */
#pragma once
// The live monthly leaderboard: rows in their stored (ranking) order, the minutes since it was
// computed, its month's name and the position of one player in it.

#include "docmodel/Value.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One leaderboard entry as a QML value type; rating comes from the entry's topNRating field, and
// id is generated on each snapshot rather than stored.
class leaderboardObjects {
    Q_GADGET
    QML_VALUE_TYPE(leaderboardObjects)
    Q_PROPERTY(QString username MEMBER username)
    Q_PROPERTY(double rating MEMBER rating)
    Q_PROPERTY(QString country MEMBER country)
    Q_PROPERTY(QString uid MEMBER uid)
    Q_PROPERTY(bool premium MEMBER premium)
    Q_PROPERTY(QString id MEMBER id)
public:
    QString username;
    double rating = 0;
    QString country;
    QString uid;
    bool premium = false;
    QString id;
    friend bool operator==(const leaderboardObjects&, const leaderboardObjects&) = default;
};

class leaderboardVM : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(LeaderboardVM)
    Q_PROPERTY(QList<leaderboardObjects> leaderboardArrayAsStructs READ leaderboardArrayAsStructs NOTIFY
                   leaderboardArrayAsStructsChanged)
    Q_PROPERTY(qint64 lastUpdatedMinutes READ lastUpdatedMinutes NOTIFY lastUpdatedMinutesChanged)
    Q_PROPERTY(QString monthName READ monthName NOTIFY monthNameChanged)
    Q_PROPERTY(qint64 yourIndex READ yourIndex NOTIFY yourIndexChanged)

public:
    explicit leaderboardVM(QObject* parent = nullptr);

    [[nodiscard]] const QList<leaderboardObjects>& leaderboardArrayAsStructs() const {
        return leaderboardArrayAsStructs_;
    }
    // The entries as stored, index for index with leaderboardArrayAsStructs.
    [[nodiscard]] const QList<docs::Map>& leaderboardArrayAllRaw() const { return leaderboardArrayAllRaw_; }
    // Minutes between the leaderboard's date and the time of the last snapshot; 0 before any
    // snapshot.
    [[nodiscard]] qint64 lastUpdatedMinutes() const { return lastUpdatedMinutes_; }
    [[nodiscard]] const QString& monthName() const { return monthName_; }
    // 0-based index of the last row whose uid matched the listened uid; also 0 when none matched.
    [[nodiscard]] qint64 yourIndex() const { return yourIndex_; }

    // Replaces any earlier listener, including one started by another instance.
    Q_INVOKABLE void listenLeaderboard(const QString& uid);

    // Tests: forget the module-level listener registration.
    static void resetListenerForTests();

signals:
    void leaderboardArrayAsStructsChanged();
    void lastUpdatedMinutesChanged();
    void monthNameChanged();
    void yourIndexChanged();

private:
    QList<leaderboardObjects> leaderboardArrayAsStructs_;
    QList<docs::Map> leaderboardArrayAllRaw_;
    qint64 lastUpdatedMinutes_ = 0;
    QString monthName_;
    qint64 yourIndex_ = 0;
};
