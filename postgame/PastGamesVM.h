/*
 * Declares two value records that QML reads field by field and the view model that fills them from
 * the document store. Each Q_INVOKABLE first resets its property to an empty or "loading..." state
 * and emits, then the store callback overwrites it and emits again. getGames and getGamesAny share
 * readGames, whose Owner argument picks the own or the other player's lists. The three listener
 * registrations live at file scope in the .cpp and are shared by every instance, so a call on one
 * instance removes the listener another instance set up.
 */
#pragma once
// Recent games of a player, the home-screen announcements, the remote ad settings and another
// player's last-online time.

#include "docmodel/Value.h"
#include "platform/DocumentStore.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

// One past game of a player.
class gameObject {
    // parseGameObject fills every field from one stored game map, while placeholderGame sets only
    // yourTopWord, date, allLetters and id and leaves the numbers at 0.
    Q_GADGET
    QML_VALUE_TYPE(gameObject)
    Q_PROPERTY(qint64 score MEMBER score)
    Q_PROPERTY(QString yourTopWord MEMBER yourTopWord)
    Q_PROPERTY(qint64 yourTopWordValue MEMBER yourTopWordValue)
    Q_PROPERTY(qint64 rank MEMBER rank)
    Q_PROPERTY(qint64 totalPlayers MEMBER totalPlayers)
    Q_PROPERTY(QString gameID MEMBER gameID)
    Q_PROPERTY(QDateTime date MEMBER date)
    Q_PROPERTY(qint64 secondAgo MEMBER secondAgo)
    Q_PROPERTY(QString country MEMBER country)
    Q_PROPERTY(QVariantMap allLetters MEMBER allLetters)
    Q_PROPERTY(QString uid MEMBER uid)
    Q_PROPERTY(QString username MEMBER username)
    Q_PROPERTY(QString id MEMBER id)
public:
    qint64 score = 0;
    QString yourTopWord;
    qint64 yourTopWordValue = 0;
    qint64 rank = 0;
    qint64 totalPlayers = 0;
    QString gameID;
    // Read from "gameDate", or the scheduler's current time when that field is absent.
    QDateTime date;
    // Whole seconds from date to the moment of parsing, and 0 when out of range; it is not
    // refreshed afterwards.
    qint64 secondAgo = 0;
    QString country;
    // When the stored game has no "gameLetters", the map holds the 26 keys "A" to "Z", each set to
    // "disabled".
    QVariantMap allLetters; // letter to text
    QString uid;
    QString username;
    // A fresh UUID on every parse or placeholder, so re-reading the same stored game gives a new
    // id.
    QString id;
    // Compares every member including id, so two records built from the same stored map never
    // compare equal.
    friend bool operator==(const gameObject&, const gameObject&) = default;
};

// Built from an announcement document's title, content and subtitle; date is when the snapshot
// arrived, not a stored value.
class annoucement {
    Q_GADGET
    QML_VALUE_TYPE(annoucement)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString content MEMBER content)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    Q_PROPERTY(QDateTime date MEMBER date)
    Q_PROPERTY(QString id MEMBER id)
public:
    QString title;
    QString content;
    QString subtitle;
    QDateTime date;
    QString id;
    friend bool operator==(const annoucement&, const annoucement&) = default;
};

class PastGamesVM : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showAds READ showAds NOTIFY showAdsChanged)
    Q_PROPERTY(qint64 numGames READ numGames NOTIFY numGamesChanged)
    Q_PROPERTY(qint64 secondsThreshhold READ secondsThreshhold NOTIFY secondsThreshholdChanged)
    Q_PROPERTY(QList<annoucement> announcements READ announcements NOTIFY announcementsChanged)
    Q_PROPERTY(QList<gameObject> gameObjectsArrayAsStructs READ gameObjectsArrayAsStructs NOTIFY
                   gameObjectsArrayAsStructsChanged)
    Q_PROPERTY(QList<gameObject> gameObjectsArrayAsStructsAny READ gameObjectsArrayAsStructsAny NOTIFY
                   gameObjectsArrayAsStructsAnyChanged)
    Q_PROPERTY(qint64 lastOnlineSeconds READ lastOnlineSeconds WRITE setLastOnlineSeconds NOTIFY
                   lastOnlineSecondsChanged)

public:
    // Seeds two blank announcements and one "loading..." game in each list, so QML has rows before
    // any call.
    explicit PastGamesVM(QObject* parent = nullptr);

    [[nodiscard]] bool showAds() const { return showAds_; }
    [[nodiscard]] qint64 numGames() const { return numGames_; }
    [[nodiscard]] qint64 secondsThreshhold() const { return secondsThreshhold_; }
    [[nodiscard]] const QList<annoucement>& announcements() const { return announcements_; }
    [[nodiscard]] const QList<gameObject>& gameObjectsArrayAsStructs() const {
        return gameObjectsArrayAsStructs_;
    }
    [[nodiscard]] const QList<gameObject>& gameObjectsArrayAsStructsAny() const {
        return gameObjectsArrayAsStructsAny_;
    }
    // Filled in document order while the parsed games are then sorted by date, so positions need
    // not match; empty whenever the placeholder is shown.
    [[nodiscard]] const QList<docs::Map>& gamesArrayAllRaw() const { return gamesArrayAllRaw_; }
    [[nodiscard]] const QList<docs::Map>& gamesArrayAllRawAny() const { return gamesArrayAllRawAny_; }
    [[nodiscard]] qint64 lastOnlineSeconds() const { return lastOnlineSeconds_; }
    // Emits even when the value is unchanged.
    void setLastOnlineSeconds(qint64 seconds);

    // Live listener on up to 10 documents with active == true; when signed out, the list stays
    // empty.
    Q_INVOKABLE void listenAnnouncements();
    Q_INVOKABLE void listenShowAds();
    // Starts at 0, stays 0 for a uid that is not one path segment, and gives 0 when "lastonline"
    // is missing, since now is used then.
    Q_INVOKABLE void getLastOnline(const QString& uid);
    // One-shot read of the other player's two newest game documents by date, each holding a
    // "games" list.
    Q_INVOKABLE void getGamesAny(const QString& uid);
    // Live listener on the signed-in user's two newest game documents; each snapshot rebuilds the
    // own lists.
    Q_INVOKABLE void getGames();

    // One stored game map as a record; nullopt when a letter value is neither an integer nor text.
    [[nodiscard]] static std::optional<gameObject> parseGameObject(const docs::Map& game,
                                                                   const docs::Map& defaultLetters);
    // Uses the scheduler's clock when services provide one, otherwise the system UTC clock.
    [[nodiscard]] static gameObject placeholderGame(const QString& topWord);

    // Tests: forget the module-level listener registrations.
    static void resetListenersForTests();

signals:
    void showAdsChanged();
    void numGamesChanged();
    void secondsThreshholdChanged();
    void announcementsChanged();
    void gameObjectsArrayAsStructsChanged();
    void gameObjectsArrayAsStructsAnyChanged();
    void lastOnlineSecondsChanged();

private:
    enum class Owner { Own, Other };
    // On an error the "loading..." placeholder stays. A document without a "games" list is
    // skipped, and one whose list has any entry that is not a map or fails parsing is dropped
    // whole. All kept games are merged and stable-sorted newest first, or replaced by one
    // "nogamesplayed" placeholder when none remain.
    void readGames(Owner owner, const std::vector<platform::DocumentSnapshot>& documents,
                   const std::optional<platform::StoreError>& error);

    // These hold until the ads document arrives; a document lacking the fields gives 15 games and
    // 43201 seconds instead of 20 and 43200.
    bool showAds_ = true;
    qint64 numGames_ = 20;
    qint64 secondsThreshhold_ = 43200;
    QList<annoucement> announcements_;
    QList<gameObject> gameObjectsArrayAsStructs_;
    QList<docs::Map> gamesArrayAllRaw_;
    QList<gameObject> gameObjectsArrayAsStructsAny_;
    QList<docs::Map> gamesArrayAllRawAny_;
    qint64 lastOnlineSeconds_ = 0;
};
