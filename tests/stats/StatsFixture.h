#pragma once
// Stored statistics documents for the screens' tests and screenshots, written to the fake store in
// the shapes the host writes them. QML reaches it as the `StatsTest` singleton's `fixture`.

#include "app/ViewController2.h"
#include "live/LexaroVM.h"
#include "postgame/PastGamesVM.h"
#include "stats/leaderboardVM.h"
#include "stats/statsViewModel.h"
#include "tests/support/TestServices.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class StatsFixture : public QObject {
    Q_OBJECT

public:
    explicit StatsFixture(lexaro::test::TestServices* env, QObject* parent = nullptr)
        : QObject(parent), env_(env) {}

    // The signed-in player; an empty uid signs out.
    Q_INVOKABLE void setUser(const QString& uid);
    // The monthly leaderboard, best first: {"uid", "username", "country", "rating", "premium"}.
    Q_INVOKABLE void setLeaderboard(const QVariantList& entries, int minutesAgo = 3);
    // The best word with its letters' statuses (letter to status) and the most used words
    // ({"word", "frequency"}, in stored order).
    Q_INVOKABLE void setPersonalStats(const QString& uid, const QString& bestWord, int points,
                                      const QVariantMap& letters, const QVariantList& frequencies);
    // One rating per rated game, oldest first.
    Q_INVOKABLE void setRatingHistory(const QString& uid, const QVariantList& ratings);
    Q_INVOKABLE void setSummary(const QString& uid, double rating, int rank, int gamesPlayed,
                                int uniqueWords);
    Q_INVOKABLE void setUniqueWords(const QString& uid, const QStringList& words);

    // The paths read since the last mark, and the callables called since then as "name(userUid)".
    Q_INVOKABLE void mark();
    Q_INVOKABLE QStringList reads() const;
    Q_INVOKABLE QStringList calls() const;
    Q_INVOKABLE QStringList openedLinks() const;

private:
    lexaro::test::TestServices* env_;
    qsizetype readMark_ = 0;
    qsizetype callMark_ = 0;
};

// The scene's objects as the screens get them.
class StatsScene : public QObject {
    Q_OBJECT
    Q_PROPERTY(LexaroVM* gameVM READ gameVM CONSTANT)
    Q_PROPERTY(leaderboardVM* leaderboardVM READ leaderboard CONSTANT)
    Q_PROPERTY(PastGamesVM* gamesVM READ gamesVM CONSTANT)
    Q_PROPERTY(statsViewModel* statsVM READ statsVM CONSTANT)
    Q_PROPERTY(ViewController2* ads READ ads CONSTANT)
    Q_PROPERTY(StatsFixture* fixture READ fixture CONSTANT)

public:
    explicit StatsScene(lexaro::test::TestServices* env) : fixture_(env) {}
    LexaroVM* gameVM() { return &gameVM_; }
    leaderboardVM* leaderboard() { return &leaderboardVM_; }
    PastGamesVM* gamesVM() { return &gamesVM_; }
    statsViewModel* statsVM() { return &statsVM_; }
    ViewController2* ads() { return &ads_; }
    StatsFixture* fixture() { return &fixture_; }

private:
    LexaroVM gameVM_;
    leaderboardVM leaderboardVM_;
    PastGamesVM gamesVM_;
    statsViewModel statsVM_;
    ViewController2 ads_;
    StatsFixture fixture_;
};
