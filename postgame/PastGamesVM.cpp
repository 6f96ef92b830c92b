#include "postgame/PastGamesVM.h"

#include "platform/AuthService.h"
#include "platform/DocRead.h"
#include "platform/Log.h"
#include "platform/Scheduler.h"
#include "platform/Services.h"

#include <QPointer>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <limits>

using platform::debugLog;

namespace {

// One registration per kind of listener, shared by every instance.
platform::ListenerRegistration announcementsListener;
platform::ListenerRegistration ownGamesListener;
platform::ListenerRegistration showAdsListener;

QDateTime now() {
    return platform::services().scheduler->now();
}
QString freshId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString signedInUid() {
    return platform::signedInUid().value_or(QString());
}

docs::Map defaultLetterMap() {
    docs::Map letters;
    for (char c = 'A'; c <= 'Z'; ++c)
        letters.emplace(std::string(1, c), docs::Value("disabled"));
    return letters;
}

// Whole seconds from `from` to now, truncated toward zero; 0 when out of range.
qint64 secondsSince(const QDateTime& from) {
    const double seconds = double(now().toMSecsSinceEpoch() - from.toMSecsSinceEpoch()) / 1000.0;
    if (!std::isfinite(seconds) || seconds >= double(std::numeric_limits<qint64>::max()) ||
        seconds <= double(std::numeric_limits<qint64>::min()))
        return 0;
    return qint64(seconds);
}

// Logs a read error or a missing document; true when the snapshot has data to read.
bool readable(const platform::DocumentSnapshot& snapshot, const std::optional<platform::StoreError>& error) {
    if (error) {
        debugLog(QStringLiteral("Error getting documents: ") + error->message);
        return false;
    }
    if (!snapshot.exists) {
        debugLog(QStringLiteral("Document data was empty.6"));
        return false;
    }
    return true;
}

} // namespace

PastGamesVM::PastGamesVM(QObject* parent) : QObject(parent) {
    const QDateTime created = QDateTime::currentDateTimeUtc();
    announcements_ = {annoucement{{}, {}, {}, created, freshId()},
                      annoucement{{}, {}, {}, created, freshId()}};
    gameObjectsArrayAsStructs_ = {placeholderGame(QStringLiteral("loading..."))};
    gameObjectsArrayAsStructsAny_ = {placeholderGame(QStringLiteral("loading..."))};
}

void PastGamesVM::resetListenersForTests() {
    announcementsListener = {};
    ownGamesListener = {};
    showAdsListener = {};
}

gameObject PastGamesVM::placeholderGame(const QString& topWord) {
    gameObject g;
    g.yourTopWord = topWord;
    g.date = platform::services().scheduler ? now() : QDateTime::currentDateTimeUtc();
    g.allLetters = {{QStringLiteral("a"), QStringLiteral("a")}};
    g.id = freshId();
    return g;
}

void PastGamesVM::setLastOnlineSeconds(qint64 seconds) {
    lastOnlineSeconds_ = seconds;
    emit lastOnlineSecondsChanged();
}

void PastGamesVM::listenAnnouncements() {
    announcements_.clear();
    emit announcementsChanged();
    if (signedInUid().isEmpty())
        return;
    announcementsListener.remove();
    const auto query = platform::Query(QStringLiteral("announcements"))
                           .whereEqualTo(QStringLiteral("active"), docs::Value(true))
                           .limit(10);
    QPointer<PastGamesVM> self(this);
    announcementsListener = platform::services().store->addQueryListener(
        query, [self](const std::vector<platform::DocumentSnapshot>& documents,
                      const std::optional<platform::StoreError>& error) {
            if (!self)
                return;
            debugLog(QStringLiteral("announcements snapshot going!"));
            if (error) {
                debugLog(QStringLiteral("Error getting document333223s: ") + error->message);
                return;
            }
            debugLog(QString::number(documents.size()));
            QList<annoucement> list;
            for (const auto& doc : documents)
                list.append(annoucement{platform::readText(doc.data, "title"),
                                        platform::readText(doc.data, "content"),
                                        platform::readText(doc.data, "subtitle"), now(), freshId()});
            self->announcements_ = list;
            emit self->announcementsChanged();
            QStringList titles;
            for (const auto& a : list)
                titles.append(a.title);
            debugLog(QStringLiteral("[") + titles.join(QStringLiteral(", ")) + QStringLiteral("]"));
        });
}

void PastGamesVM::listenShowAds() {
    showAdsListener.remove();
    QPointer<PastGamesVM> self(this);
    showAdsListener = platform::services().store->addDocumentListener(
        QStringLiteral("ads/showads"),
        [self](const platform::DocumentSnapshot& snapshot, const std::optional<platform::StoreError>& error) {
            if (!self || !readable(snapshot, error))
                return;
            const bool show = platform::readBool(snapshot.data, "showads", true);
            const qint64 games = platform::readInt(snapshot.data, "numgames", 15);
            const qint64 seconds = platform::readInt(snapshot.data, "seconds", 43201);
            debugLog(QStringLiteral("SHOWIGN ADS!?!??!?!?"));
            debugLog(QString::number(games));
            debugLog(QString::number(seconds));
            debugLog(show ? QStringLiteral("true") : QStringLiteral("false"));
            self->showAds_ = show;
            emit self->showAdsChanged();
            self->numGames_ = games;
            emit self->numGamesChanged();
            self->secondsThreshhold_ = seconds;
            emit self->secondsThreshholdChanged();
        });
}

void PastGamesVM::getLastOnline(const QString& uid) {
    setLastOnlineSeconds(0);
    if (!platform::isPathSegment(uid))
        return;
    QPointer<PastGamesVM> self(this);
    platform::services().store->getDocument(
        QStringLiteral("lastonline/") + uid,
        [self](const platform::DocumentSnapshot& snapshot, const std::optional<platform::StoreError>& error) {
            if (!self || !readable(snapshot, error))
                return;
            const QDateTime last = platform::readDate(snapshot.data, "lastonline").value_or(now());
            debugLog(last.toString(Qt::ISODateWithMs));
            const qint64 seconds = secondsSince(last);
            self->setLastOnlineSeconds(seconds);
            debugLog(QString::number(double(seconds)));
        });
}

void PastGamesVM::getGamesAny(const QString& uid) {
    gamesArrayAllRawAny_.clear();
    gameObjectsArrayAsStructsAny_ = {placeholderGame(QStringLiteral("loading..."))};
    emit gameObjectsArrayAsStructsAnyChanged();
    if (!platform::isPathSegment(uid))
        return;
    const auto query = platform::Query(QStringLiteral("users/") + uid + QStringLiteral("/games"))
                           .orderByDescending(QStringLiteral("date"))
                           .limit(2);
    QPointer<PastGamesVM> self(this);
    platform::services().store->getDocuments(query,
                                             [self](const std::vector<platform::DocumentSnapshot>& documents,
                                                    const std::optional<platform::StoreError>& error) {
                                                 if (self)
                                                     self->readGames(Owner::Other, documents, error);
                                             });
}

void PastGamesVM::getGames() {
    gameObjectsArrayAsStructs_ = {placeholderGame(QStringLiteral("loading..."))};
    gamesArrayAllRaw_.clear();
    emit gameObjectsArrayAsStructsChanged();
    const QString uid = signedInUid();
    if (!platform::isPathSegment(uid))
        return;
    ownGamesListener.remove();
    const auto query = platform::Query(QStringLiteral("users/") + uid + QStringLiteral("/games"))
                           .orderByDescending(QStringLiteral("date"))
                           .limit(2);
    QPointer<PastGamesVM> self(this);
    ownGamesListener = platform::services().store->addQueryListener(
        query, [self](const std::vector<platform::DocumentSnapshot>& documents,
                      const std::optional<platform::StoreError>& error) {
            if (!self)
                return;
            debugLog(QStringLiteral("getGames snapshot going!"));
            self->readGames(Owner::Own, documents, error);
        });
}

std::optional<gameObject> PastGamesVM::parseGameObject(const docs::Map& game,
                                                       const docs::Map& defaultLetters) {
    gameObject g;
    g.score = platform::readInt(game, "score");
    g.yourTopWord = platform::readText(game, "highestword");
    g.yourTopWordValue = platform::readInt(game, "highestwordvalue");
    g.rank = platform::readInt(game, "rank");
    g.totalPlayers = platform::readInt(game, "totalplayers");
    g.gameID = platform::readText(game, "gameID");
    g.date = platform::readDate(game, "gameDate").value_or(now());
    g.country = platform::readText(game, "country");
    g.uid = platform::readText(game, "uid");
    g.username = platform::readText(game, "username");
    const docs::Map* letters = docs::mapAt(game, "gameLetters");
    const std::optional<QVariantMap> texts = platform::stringMap(letters ? *letters : defaultLetters);
    if (!texts)
        return std::nullopt;
    g.allLetters = *texts;
    g.secondAgo = secondsSince(g.date);
    g.id = freshId();
    return g;
}

void PastGamesVM::readGames(Owner owner, const std::vector<platform::DocumentSnapshot>& documents,
                            const std::optional<platform::StoreError>& error) {
    if (error) {
        debugLog(QStringLiteral("Error getting documents: ") + error->message);
        return;
    }
    debugLog(QString::number(documents.size()));
    const docs::Map defaults = defaultLetterMap();
    QList<docs::Map> raw;
    QList<gameObject> games;
    for (const auto& doc : documents) {
        const docs::List* list = docs::listAt(doc.data, "games");
        if (!list)
            continue;
        QList<docs::Map> docRaw;
        QList<gameObject> docGames;
        bool readable = true;
        for (const docs::Value& entry : *list) {
            const docs::Map* game = entry.map();
            std::optional<gameObject> parsed = game ? parseGameObject(*game, defaults) : std::nullopt;
            if (!parsed) {
                readable = false;
                break;
            }
            docRaw.append(*game);
            docGames.append(*parsed);
        }
        if (!readable)
            continue;
        raw.append(docRaw);
        games.append(docGames);
    }
    debugLog(QStringLiteral("count of ") + QString::number(raw.size()));
    if (games.isEmpty()) {
        games = {placeholderGame(QStringLiteral("nogamesplayed"))};
    } else {
        std::stable_sort(games.begin(), games.end(),
                         [](const gameObject& a, const gameObject& b) { return a.date > b.date; });
    }
    if (owner == Owner::Own) {
        gamesArrayAllRaw_ = raw;
        gameObjectsArrayAsStructs_ = games;
        emit gameObjectsArrayAsStructsChanged();
    } else {
        gamesArrayAllRawAny_ = raw;
        gameObjectsArrayAsStructsAny_ = games;
        emit gameObjectsArrayAsStructsAnyChanged();
    }
}
