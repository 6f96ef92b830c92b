#pragma once
// What the screens need of the platform besides the view models: the app's clock, the signed-in id
// as the auth service holds it, the user reload, sharing the store link, the device idiom and the
// banner rule shared by every screen with a banner.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The banner rule: games played greater than numGames, showAds on, and the whole seconds since
// timeAdsSkipped (truncated toward zero) greater than secondsThreshhold, tested in that order.
[[nodiscard]] bool shouldShowAds(qint64 gamesPlayed, qint64 numGames, bool showAds,
                                 const QDateTime& timeAdsSkipped, qint64 secondsThreshhold,
                                 const QDateTime& now);

class AppShell : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isPhone READ isPhone CONSTANT)
    Q_PROPERTY(QString bannerAdUnitId READ bannerAdUnitId CONSTANT)
    // A network game host's NAME:PORT (empty with the embedded host), whether the connection to it
    // is up, and why the anonymous sign-in keeps failing (empty when it does not).
    Q_PROPERTY(QString hostName READ hostName NOTIFY hostStatusChanged)
    Q_PROPERTY(bool hostConnected READ hostConnected NOTIFY hostStatusChanged)
    Q_PROPERTY(QString hostSignInProblem READ hostSignInProblem NOTIFY hostStatusChanged)

public:
    static AppShell* instance();
    static AppShell* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    [[nodiscard]] bool isPhone() const;
    [[nodiscard]] QString bannerAdUnitId() const;
    [[nodiscard]] QString hostName() const;
    [[nodiscard]] bool hostConnected() const;
    [[nodiscard]] QString hostSignInProblem() const;

    // The app scheduler's now; the system time when none is installed.
    Q_INVOKABLE QDateTime now() const;
    // The auth service's current user id; empty with no current user.
    Q_INVOKABLE QString currentUserId() const;
    // Asks the auth service to reload its current user, when it has one; nothing is awaited.
    Q_INVOKABLE void reloadCurrentUser() const;
    Q_INVOKABLE bool shouldShowAds(qint64 gamesPlayed, qint64 numGames, bool showAds,
                                   const QDateTime& timeAdsSkipped, qint64 secondsThreshhold) const;
    // Writes one of the app's debug lines to standard output.
    Q_INVOKABLE static void debugLog(const QString& line);
    // Shares the store link from the first window; false (and nothing shown) when the link is not
    // a valid one or there is no window to present from.
    Q_INVOKABLE bool shareApp();

signals:
    // The share sheet's word on what it did.
    void shared(const QString& message);
    void hostStatusChanged();

private:
    // Not default-constructible from outside, so that QML takes the one instance from create().
    explicit AppShell(QObject* parent = nullptr);
};
