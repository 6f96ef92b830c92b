#pragma once
// The wording of a player's figures on the profile and in the game history: how long ago a game
// was played or a player was last online, the rating as the tiles show it, and a place as an
// ordinal.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// A game row's age in the player's own history and on every profile's recent games.
[[nodiscard]] QString ownRelativeTime(qint64 secondsAgo);
// A game row's age in another player's history.
[[nodiscard]] QString otherRelativeTime(qint64 secondsAgo);
// The header's last-online line; empty for 0 or less, which the header shows as nothing (own
// profile) or a spinner (another player's).
[[nodiscard]] QString lastOnlineText(qint64 secondsAgo);
// A stored rating in [0, 1] as the rating tile shows it: times 1000, one decimal, halves away from
// zero.
[[nodiscard]] QString ratingTileText(double rating);
// 1st, 2nd, 3rd, 4th, ... 11th, 12th, 13th, 21st, ...
[[nodiscard]] QString ordinalText(qint64 number);

class ProfileWording : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ProfileWording(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE QString ownRelativeTime(qint64 secondsAgo) const { return ::ownRelativeTime(secondsAgo); }
    Q_INVOKABLE QString otherRelativeTime(qint64 secondsAgo) const { return ::otherRelativeTime(secondsAgo); }
    Q_INVOKABLE QString lastOnlineText(qint64 secondsAgo) const { return ::lastOnlineText(secondsAgo); }
    Q_INVOKABLE QString ratingTileText(double rating) const { return ::ratingTileText(rating); }
    Q_INVOKABLE QString ordinalText(qint64 number) const { return ::ordinalText(number); }
};
