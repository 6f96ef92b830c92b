/*
 * Keeps one live query on the leaderboard collection and turns each snapshot into the view model's
 * rows, raw maps, age in minutes, month name and the player's index. listenLeaderboard clears the
 * rows, drops the previous registration and installs a callback. That callback first checks every
 * document and then rebuilds all five values together, so a snapshot is either taken whole or
 * ignored. The registration lives in one namespace-level variable, so a new listen from any
 * leaderboardVM replaces the one before, and resetListenerForTests empties it.
 */
#include "stats/leaderboardVM.h"

#include "platform/DocRead.h"
#include "platform/DocumentStore.h"
#include "platform/Log.h"
#include "platform/Scheduler.h"
#include "platform/Services.h"

#include <QLocale>
#include <QPointer>
#include <QUuid>

using platform::debugLog;

namespace {
// Shared by every leaderboardVM instance: only the most recent listenLeaderboard call, from
// whichever instance, keeps a live query.
platform::ListenerRegistration leaderboardListener;
} // namespace

leaderboardVM::leaderboardVM(QObject* parent) : QObject(parent) {}

void leaderboardVM::resetListenerForTests() {
    leaderboardListener = {};
}

void leaderboardVM::listenLeaderboard(const QString& uid) {
    // Rows are cleared and announced before the new query answers; lastUpdatedMinutes, monthName
    // and yourIndex keep their old values until a snapshot is taken.
    leaderboardArrayAsStructs_.clear();
    leaderboardArrayAllRaw_.clear();
    emit leaderboardArrayAsStructsChanged();
    leaderboardListener.remove();
    // The callback can outlive the view model; the guarded pointer turns it into a no-op once the
    // object is gone.
    QPointer<leaderboardVM> self(this);
    leaderboardListener = platform::services().store->addQueryListener(
        platform::Query(QStringLiteral("newleaderboardarray/leaderboardarray/leaderboardarray")),
        [self, uid](const std::vector<platform::DocumentSnapshot>& documents,
                    const std::optional<platform::StoreError>& error) {
            if (!self)
                return;
            // A failed snapshot is logged and leaves the previous values in place.
            if (error) {
                debugLog(QStringLiteral("Error getting documents: ") + error->message);
                return;
            }
            // A document without a readable list spoils the whole snapshot.
            for (const auto& doc : documents) {
                const docs::List* list = docs::listAt(doc.data, "leaderboardArray");
                if (!list)
                    return;
                for (const docs::Value& entry : *list)
                    if (!entry.map())
                        return;
            }
            // Each document's date overwrites the previous one, so the last document decides the
            // age and the month; with no documents or no readable date the current time is used,
            // giving 0 minutes.
            const QDateTime now = platform::services().scheduler->now();
            QDateTime date = now;
            QList<docs::Map> raw;
            for (const auto& doc : documents) {
                date = platform::readDate(doc.data, "date").value_or(now);
                // The list pointer is not checked again because the loop above returned on any
                // document without a readable list.
                for (const docs::Value& entry : *docs::listAt(doc.data, "leaderboardArray"))
                    raw.append(*entry.map());
            }
            // Each row gets a fresh UUID as id on every snapshot, so the same player's row
            // compares unequal across snapshots.
            QList<leaderboardObjects> rows;
            for (const docs::Map& e : raw)
                rows.append(leaderboardObjects{
                    platform::readText(e, "username"), platform::readReal(e, "topNRating"),
                    platform::readText(e, "country"), platform::readText(e, "uid"),
                    platform::readBool(e, "premium"), QUuid::createUuid().toString(QUuid::WithoutBraces)});
            self->leaderboardArrayAllRaw_ = raw;
            // Whole minutes by integer division: a date 150 seconds old gives 2, and a date after
            // now gives zero or a negative value.
            self->lastUpdatedMinutes_ = (now.toSecsSinceEpoch() - date.toSecsSinceEpoch()) / 60;
            emit self->lastUpdatedMinutesChanged();
            self->leaderboardArrayAsStructs_ = rows;
            emit self->leaderboardArrayAsStructsChanged();
            // The month is taken in the scheduler's time zone, so a date near a month boundary is
            // named by the month it falls in there, in the default locale's wording.
            self->monthName_ = QLocale().standaloneMonthName(
                date.toTimeZone(platform::services().scheduler->timeZone()).date().month());
            emit self->monthNameChanged();
            // The last matching row wins; with no match the index stays 0, the same value the
            // first row would give.
            qint64 index = 0;
            for (qsizetype i = 0; i < rows.size(); ++i)
                if (rows[i].uid == uid)
                    index = i;
            self->yourIndex_ = index;
            emit self->yourIndexChanged();
        });
}
