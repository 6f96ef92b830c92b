/*
 * Writes the statistics documents the screens read into the test environment's fake store, turning
 * loosely typed QML values into the store's document values, and sets the fake signed-in user.
 * mark() snapshots the sizes of the store's read log and of the fake functions' call list, so
 * reads() and calls() return only what happened afterwards. openedLinks() ignores the mark.
 */
#include "tests/stats/StatsFixture.h"

#include "platform/Dates.h"
#include "platform/DocRead.h"

namespace {
// Store text values are built from std::string, so every QString goes through toStdString first.
docs::Value text(const QString& s) {
    return docs::Value(s.toStdString());
}
} // namespace

void StatsFixture::setUser(const QString& uid) {
    // A non-empty uid becomes an anonymous user with no e-mail. The fake auth service tells its
    // state listeners later, through the event loop, and only when the user really changed.
    if (uid.isEmpty())
        env_->auth.setCurrentUser(std::nullopt);
    else
        env_->auth.setCurrentUser(platform::AuthUser{uid, QString(), true, false});
}

void StatsFixture::setLeaderboard(const QVariantList& entries, int minutesAgo) {
    docs::List list;
    for (const QVariant& v : entries) {
        const QVariantMap e = v.toMap();
        // The entry's "rating" key is stored as "topNRating". Missing keys become empty text, 0.0
        // or false through QVariant's conversions.
        list.push_back(docs::Map{{"uid", text(e.value("uid").toString())},
                                 {"username", text(e.value("username").toString())},
                                 {"country", text(e.value("country").toString())},
                                 {"topNRating", e.value("rating").toDouble()},
                                 {"premium", e.value("premium").toBool()}});
    }
    // The minutes are widened to 64 bits before multiplying. With the default of 3, the date is
    // 180 seconds before the scheduler's current time.
    const QDateTime date = env_->scheduler.now().addSecs(-60 * qint64(minutesAgo));
    env_->store.setDocument(QStringLiteral("newleaderboardarray/leaderboardarray/leaderboardarray/current"),
                            {{"date", platform::toTimestamp(date)}, {"leaderboardArray", std::move(list)}});
}

void StatsFixture::setPersonalStats(const QString& uid, const QString& bestWord, int points,
                                    const QVariantMap& letters, const QVariantList& frequencies) {
    docs::Map allletters;
    // Each letter becomes a key whose value is its status, stored as text.
    for (auto it = letters.cbegin(); it != letters.cend(); ++it)
        allletters.emplace(it.key().toStdString(), text(it.value().toString()));
    docs::List wordfrequencyarray;
    for (const QVariant& v : frequencies) {
        const QVariantMap f = v.toMap();
        wordfrequencyarray.push_back(docs::Map{{"word", text(f.value("word").toString())},
                                               {"frequency", int64_t(f.value("frequency").toLongLong())}});
    }
    env_->store.setDocument(QStringLiteral("users/%1/advancedstats/personalstats").arg(uid),
                            {{"allletters", std::move(allletters)},
                             {"wordfrequencyarray", std::move(wordfrequencyarray)},
                             {"topWord", docs::Map{{"word", text(bestWord)}, {"points", int64_t(points)}}}});
}

void StatsFixture::setRatingHistory(const QString& uid, const QVariantList& ratings) {
    docs::List list;
    // Each rating is wrapped in its own map under "topNRating", keeping the given oldest-first
    // order.
    for (const QVariant& r : ratings)
        list.push_back(docs::Map{{"topNRating", r.toDouble()}});
    env_->store.setDocument(QStringLiteral("newleaderboardusers/%1/leaderboardarray/1").arg(uid),
                            {{"leaderboardarray", std::move(list)}});
}

void StatsFixture::setSummary(const QString& uid, double rating, int rank, int gamesPlayed, int uniqueWords) {
    env_->store.setDocument(QStringLiteral("users/%1/statssummary/statssummary").arg(uid),
                            {{"rating", rating},
                             {"rank", int64_t(rank)},
                             {"gamesplayed", int64_t(gamesPlayed)},
                             {"uniquewords", int64_t(uniqueWords)}});
}

void StatsFixture::setUniqueWords(const QString& uid, const QStringList& words) {
    docs::List list;
    for (const QString& w : words)
        list.push_back(text(w));
    env_->store.setDocument(QStringLiteral("users/%1/wordarrayunique/1").arg(uid),
                            {{"words", std::move(list)}});
}

void StatsFixture::mark() {
    // Entries logged before this point drop out of reads() and calls(). Marking again moves the
    // start forward.
    readMark_ = env_->store.readLog().size();
    callMark_ = env_->functions.calls().size();
}

QStringList StatsFixture::reads() const {
    return env_->store.readLog().mid(readMark_);
}

QStringList StatsFixture::calls() const {
    QStringList out;
    for (const auto& call : env_->functions.calls().mid(callMark_)) {
        // A call with no data, or with data that is not a map, prints as "name()" with nothing
        // between the parentheses.
        const docs::Map* data = call.data ? call.data->map() : nullptr;
        out.append(call.name + "(" + (data ? platform::readText(*data, "userUid") : QString()) + ")");
    }
    return out;
}

QStringList StatsFixture::openedLinks() const {
    QStringList links;
    // Every URL opened during the environment's life is listed as a string, whatever the mark.
    for (const QUrl& url : env_->urlOpener.opened)
        links.append(url.toString());
    return links;
}
