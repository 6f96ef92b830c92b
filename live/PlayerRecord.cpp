/*
 * Keeps the signed-in player's record in the model in step with the host. getUserData listens to
 * users/{uid}, and userDocumentChanged turns each snapshot into a userStruct, or into the
 * placeholder on failure. Settings changes (alert time, auto-join, country) update the model
 * through setUser and tell the host through callable functions; username changes only call the
 * host. setUser forces premium off and sets the type from the auth state for every record that
 * passes through it. recordAlertDuration_ carries the alert duration from getUserData or
 * setTimeOfAlert into each later snapshot's record, and a stored country of "Pending" starts an IP
 * lookup whose code goes straight to the host.
 */
#include "live/LexaroVM.h"

#include "live/LiveState.h"
#include "model/Countries.h"
#include "platform/AuthService.h"
#include "platform/DocRead.h"
#include "platform/GeoIpLookup.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Services.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>

namespace {

// Fixed warm-up value of "autoPlayChange" agreed with the host; never a Boolean.
const char* const kAutoplayWarmUpMarker = "warmup!";
const QString kAlertPreference = QStringLiteral("timeOfAlert");

// Fires a callable and ignores its result; an error is only logged through
// printCountryUpdateError, whatever the call's name.
void callQuietly(const QString& name, docs::Map payload) {
    LexaroVM::functionsClient().callable(name).call(
        std::move(payload), [](const docs::Value&, const std::optional<platform::CallableError>& error) {
            LexaroVM::printCountryUpdateError(error);
        });
}

// The lower-cased country code that an IP lookup's body names; nullopt unless the body is a JSON
// object. An object without a usable code, or with one the country table lacks (which the host
// would refuse), gives "us".
std::optional<QString> countryCodeFromLookup(const QByteArray& body) {
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !json.isObject())
        return std::nullopt;
    // A missing or non-string "country_code" becomes an empty string here, which fails the
    // two-letter test and so yields "us"; for example "FR" is lowered to "fr" and returned only if
    // the table holds "fr".
    const QString lowered = json.object().value(QStringLiteral("country_code")).toString().toLower();
    static const QRegularExpression twoLetters(QStringLiteral("^[a-z]{2}$"));
    if (!twoLetters.match(lowered).hasMatch() || !countryCodes().contains(lowered))
        return QStringLiteral("us");
    return lowered;
}

} // namespace

// With no auth service or no current user the result is "Signed In"; only an anonymous current
// user gives "Anonymous".
QString LexaroVM::recordType() const {
    auto* auth = platform::services().auth;
    const auto user = auth ? auth->currentUser() : std::nullopt;
    return user && user->isAnonymous ? QStringLiteral("Anonymous") : QStringLiteral("Signed In");
}

// Whatever the caller set, every record written through here has premium false and a type taken
// from the auth state at the moment of writing.
void LexaroVM::setUser(const userStruct& user) {
    userStruct record = user;
    record.premium = false;
    record.type = recordType();
    setField(&LexaroModel::user, record);
}

userStruct LexaroVM::placeholderUser() const {
    userStruct user;
    user.username = QStringLiteral("loading...");
    user.country = QStringLiteral("United States");
    user.countryCode = QStringLiteral("USA");
    user.type = QString();
    user.timeOfAlert = 0.7;
    return user;
}

void LexaroVM::printCountryUpdateError(const std::optional<platform::CallableError>& error) {
    if (error)
        platform::logCallableError(*error, false);
}

// The model changes first, so the new country shows before the host answers; a failed call is only
// logged and the model is not rolled back.
void LexaroVM::updateCountry(const QString& country, const QString& countryCode) {
    userStruct user = model_.user;
    user.country = country;
    user.countryCode = countryCode;
    setUser(user);
    callQuietly(QStringLiteral("updateCountry"), docs::Map{{"country", countryCode.toStdString()},
                                                           {"countryCode", countryCode.toStdString()}});
}

// The old listener is removed before the check, so an unusable uid leaves no listener at all
// rather than the previous one.
void LexaroVM::listenTimeWatchedAd(const QString& uid) {
    auto& slot = live::moduleState().timeWatchedAdListener;
    slot.remove();
    if (!live::isUsableSegment(uid))
        return;
    listenDocument(slot, QStringLiteral("users/") + uid, &LexaroVM::timeWatchedAdChanged);
}

// Errors and missing documents leave timeAdsSkipped_ unchanged and emit nothing.
void LexaroVM::timeWatchedAdChanged(const platform::DocumentSnapshot& snapshot,
                                    const std::optional<platform::StoreError>& error) {
    if (error) {
        platform::debugLog(QStringLiteral("Error getting documents: ") + error->message);
        return;
    }
    if (!snapshot.exists)
        return;
    // A document without a readable "timeWatchedAd" sets the time to 43,205 seconds before now.
    timeAdsSkipped_ = platform::readDate(snapshot.data, "timeWatchedAd").value_or(appNow().addSecs(-43'205));
    emit timeAdsSkippedChanged();
}

// Without a preferences service the passed value is used as is; otherwise the value read back from
// preferences is what the model and later snapshots get.
void LexaroVM::setTimeOfAlert(double seconds) {
    auto* preferences = platform::services().preferences;
    if (preferences)
        preferences->setValue(kAlertPreference, seconds);
    const double stored = preferences ? preferences->value(kAlertPreference).toDouble() : seconds;
    // Later snapshots of the player's document carry the new duration, not the one of getUserData.
    recordAlertDuration_ = stored;
    userStruct user = model_.user;
    user.timeOfAlert = stored;
    setUser(user);
}

void LexaroVM::setAutoJoin(bool on) {
    userStruct user = model_.user;
    user.autoJoin = on;
    setUser(user);
    callQuietly(QStringLiteral("updateAutoplay"), docs::Map{{"autoPlayChange", on}});
}

// The duration is read before anything else; with no signed-in uid the method returns before
// removing the current listener, so an existing one keeps running.
void LexaroVM::getUserData() {
    const double alertDuration = model_.user.timeOfAlert;
    const auto uid = platform::signedInUid();
    if (!uid)
        return;
    auto& slot = live::moduleState().userDataListener;
    slot.remove();
    if (!live::isUsableSegment(*uid))
        return;
    recordAlertDuration_ = alertDuration;
    listenDocument(slot, QStringLiteral("users/") + *uid, &LexaroVM::userDocumentChanged);
}

// Checks run in order: an error, a missing document or a missing username replaces the record with
// the placeholder, while a missing uid, country or autoplay is only logged and keeps the current
// record.
void LexaroVM::userDocumentChanged(const platform::DocumentSnapshot& snapshot,
                                   const std::optional<platform::StoreError>& error) {
    if (error) {
        platform::debugLog(QStringLiteral("Error getting documents: ") + error->message);
        setField(&LexaroModel::user, placeholderUser());
        return;
    }
    const docs::Map& doc = snapshot.data;
    if (!snapshot.exists) {
        platform::debugLog(QStringLiteral("Document data was empty.6"));
        setField(&LexaroModel::user, placeholderUser());
        return;
    }
    if (!docs::find(doc, "username")) {
        platform::debugLog(QStringLiteral("Document data was empty.26"));
        setField(&LexaroModel::user, placeholderUser());
        return;
    }
    if (!docs::find(doc, "uid")) {
        platform::debugLog(QStringLiteral("Document data was empty.27"));
        return;
    }
    if (!docs::find(doc, "country") || !docs::find(doc, "autoplay")) {
        platform::debugLog(QStringLiteral("Document data was empty.28"));
        return;
    }
    const QString country = platform::readText(doc, "country");
    const docs::Value* code = docs::find(doc, "countrycode");
    userStruct user;
    user.username = platform::readText(doc, "username");
    user.uid = platform::readText(doc, "uid");
    user.country = countryCodeForName(country);
    // Falls back to the stored country text when "countrycode" is missing or is not text.
    user.countryCode = code && code->text() ? QString::fromStdString(*code->text()) : country;
    user.autoJoin = platform::readBool(doc, "autoplay", true);
    user.rating = platform::readReal(doc, "rating");
    user.rank = platform::readInt(doc, "rank");
    user.gamesPlayed = platform::readInt(doc, "gamesplayed");
    user.uniqueWords = platform::readInt(doc, "uniquewords");
    // Not read from the document: the duration kept by getUserData or setTimeOfAlert is carried
    // into each new record.
    user.timeOfAlert = recordAlertDuration_;
    const QDateTime now = appNow();
    // A missing "datecreated" counts as now, giving an age of 0 days.
    user.accountAge = daysBetween(platform::readDate(doc, "datecreated").value_or(now), now);
    setUser(user);
    if (country == QLatin1String("Pending"))
        fetchCountryFromIP();
}

// The completion receives "bad" on any call error and "good" otherwise; the answer's data is never
// looked at.
void LexaroVM::updateUsername(const QString& username, Completion completion) {
    functionsClient()
        .callable(QStringLiteral("updateUsername"))
        .call(docs::Map{{"username", username.toStdString()}},
              [completion = std::move(completion)](const docs::Value&,
                                                   const std::optional<platform::CallableError>& error) {
                  if (error)
                      platform::logCallableError(*error, false);
                  completion(error ? QStringLiteral("bad") : QStringLiteral("good"));
              });
}

// A script value that is not callable is accepted and simply never called.
void LexaroVM::updateUsername(const QString& username, const QJSValue& completion) {
    updateUsername(username, [completion](const QString& status) {
        if (completion.isCallable())
            QJSValue(completion).call({status});
    });
}

void LexaroVM::initAutoplay() {
    // Sends the fixed warm-up marker in place of a Boolean, once per line, each result ignored
    // unless it is an error.
    callQuietly(QStringLiteral("updateAutoplay"), docs::Map{{"autoPlayChange", kAutoplayWarmUpMarker}});
    callQuietly(QStringLiteral("updateAutoplay"), docs::Map{{"autoPlayChange", kAutoplayWarmUpMarker}});
}

void LexaroVM::fetchCountryFromIP() {
    auto* lookup = platform::services().geoIp;
    if (!lookup)
        return;
    // The guard drops the answer if this object is destroyed before the lookup finishes.
    QPointer<LexaroVM> self(this);
    lookup->lookup([self](const std::optional<QByteArray>& body) {
        if (self)
            self->countryFromIPReceived(body);
    });
}

// A failed lookup or a body that is not a JSON object sends nothing; the model's record is not
// touched here, only the host is told.
void LexaroVM::countryFromIPReceived(const std::optional<QByteArray>& body) {
    if (!body)
        return;
    if (const auto code = countryCodeFromLookup(*body))
        callQuietly(QStringLiteral("updateCountry"),
                    docs::Map{{"country", code->toStdString()}, {"countryCode", code->toStdString()}});
}

// Both times move into the scheduler's zone, or the system zone without one, before dates are
// compared. Example: from 10:00 on day 1 to 09:00 on day 4 the dates differ by 3, but day 1 plus 3
// days is 10:00 on day 4, later than the end, so 2 is returned; the negative branch mirrors this.
qint64 LexaroVM::daysBetween(const QDateTime& first, const QDateTime& second) {
    auto* scheduler = platform::services().scheduler;
    const QTimeZone zone = scheduler ? scheduler->timeZone() : QTimeZone::systemTimeZone();
    const QDateTime from = first.toTimeZone(zone);
    const QDateTime to = second.toTimeZone(zone);
    qint64 days = from.date().daysTo(to.date());
    // A day counts only once its wall-clock time has come round again.
    if (days > 0 && from.addDays(days) > to)
        --days;
    else if (days < 0 && from.addDays(days) < to)
        ++days;
    return days;
}
