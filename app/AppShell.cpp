/*
 * Gives QML one process-wide AppShell singleton that reads the installed platform services and the
 * host status. When a service is missing it falls back to empty results, the system clock or
 * false. The banner rule is a free function that takes any time as now, and the member form passes
 * now().
 */
#include "app/AppShell.h"

#include "app/AdViews.h"
#include "platform/AppConstants.h"
#include "platform/AuthService.h"
#include "platform/Device.h"
#include "platform/HostStatus.h"
#include "platform/Log.h"
#include "platform/Scheduler.h"
#include "platform/Services.h"
#include "platform/ShareSheet.h"

#include <QJSEngine>
#include <QUrl>

bool shouldShowAds(qint64 gamesPlayed, qint64 numGames, bool showAds, const QDateTime& timeAdsSkipped,
                   qint64 secondsThreshhold, const QDateTime& now) {
    // The tests return false at the first failure, in order: games, then showAds, then elapsed
    // time.
    if (!(gamesPlayed > numGames))
        return false;
    if (!showAds)
        return false;
    // Integer division truncates toward zero, also for an ad-free start in the future.
    const qint64 elapsedSeconds = timeAdsSkipped.msecsTo(now) / 1000;
    return elapsedSeconds > secondsThreshhold;
}

AppShell::AppShell(QObject* parent) : QObject(parent) {
    // One HostStatus signal serves as the notify signal of all three host properties.
    connect(&platform::HostStatus::instance(), &platform::HostStatus::changed, this,
            &AppShell::hostStatusChanged);
}

AppShell* AppShell::instance() {
    // Created on first use and never deleted.
    static AppShell* const shell = new AppShell; // lives until the process ends
    return shell;
}

AppShell* AppShell::create(QQmlEngine*, QJSEngine*) {
    AppShell* shell = instance();
    // Every engine gets this same object, and C++ ownership stops any engine from deleting it.
    QJSEngine::setObjectOwnership(shell, QJSEngine::CppOwnership);
    return shell;
}

bool AppShell::isPhone() const {
    return platform::isPhone();
}

QString AppShell::bannerAdUnitId() const {
    const platform::AppConstants* constants = platform::services().constants;
    return constants ? constants->bannerAdUnitId : QString();
}

QString AppShell::hostName() const {
    return platform::HostStatus::instance().host();
}

bool AppShell::hostConnected() const {
    return platform::HostStatus::instance().connected();
}

QString AppShell::hostSignInProblem() const {
    return platform::HostStatus::instance().signInProblem();
}

QDateTime AppShell::now() const {
    const platform::Scheduler* scheduler = platform::services().scheduler;
    // Without a scheduler, the current UTC time is used.
    return scheduler ? scheduler->now() : QDateTime::currentDateTimeUtc();
}

QString AppShell::currentUserId() const {
    const platform::AuthService* auth = platform::services().auth;
    if (!auth)
        return {};
    const auto user = auth->currentUser();
    return user ? user->uid : QString();
}

void AppShell::reloadCurrentUser() const {
    platform::AuthService* auth = platform::services().auth;
    // Runs only when there is a current user, and the reload's result is ignored.
    if (auth && auth->currentUser())
        auth->reload([](const std::optional<platform::AuthError>&) {});
}

bool AppShell::shouldShowAds(qint64 gamesPlayed, qint64 numGames, bool showAds,
                             const QDateTime& timeAdsSkipped, qint64 secondsThreshhold) const {
    return ::shouldShowAds(gamesPlayed, numGames, showAds, timeAdsSkipped, secondsThreshhold, now());
}

bool AppShell::shareApp() {
    const platform::Services& s = platform::services();
    if (!s.constants || !s.shareSheet)
        return false;
    // The link is parsed strictly and must have a scheme and a host; a text without a scheme gives
    // false before anything is shown.
    const QUrl link(s.constants->storeLink, QUrl::StrictMode);
    if (!link.isValid() || link.scheme().isEmpty() || link.host().isEmpty())
        return false;
    // The controller is only tested here, as proof that a window exists; it is not used.
    if (!firstWindowRootViewController())
        return false;
    // The share sheet's returned text is passed on through shared before true is returned.
    emit shared(s.shareSheet->share(link.toString()));
    return true;
}

void AppShell::debugLog(const QString& line) {
    platform::debugLog(line);
}
