/*
 * Checks a mailed auth link and sends it to the auth service. A verification link is applied, the
 * user is reloaded and a message is told. A reset link is checked first, and its code and address
 * are stored, which shows the new-password page. confirmReset then sends the password, and the
 * result either reopens the page with an error or closes it with a message. Each service callback
 * holds a QPointer, so a reply that arrives after the object is gone is ignored.
 */
#include "app/MailLinks.h"

#include "platform/AuthService.h"
#include "platform/Log.h"
#include "platform/Services.h"

#include <QJSEngine>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace {

// setInstance writes this slot and create reads it; the slot stays null until the scene sets it.
MailLinks*& instanceSlot() {
    static MailLinks* instance = nullptr;
    return instance;
}

platform::AuthService& auth() {
    return *platform::services().auth;
}

struct ParsedLink {
    QString mode;
    QString code;
};

// Only links of the host's own form are opened; anything else is refused unread.
std::optional<ParsedLink> parse(const QString& text) {
    // StrictMode makes text with characters not allowed in a URL invalid rather than quietly
    // corrected.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("lexaro") || url.host() != QLatin1String("auth") ||
        url.path() != QLatin1String("/action"))
        return std::nullopt;
    const QUrlQuery query(url);
    ParsedLink link{query.queryItemValue(QStringLiteral("mode")),
                    query.queryItemValue(QStringLiteral("oobCode"))};
    // The code must be 16 to 128 letters, digits, underscores or hyphens. A missing item reads as
    // an empty string, so a link without a mode or code fails here, and open() then tells
    // kMalformed.
    static const QRegularExpression codeForm(QStringLiteral("^[A-Za-z0-9_-]{16,128}$"));
    if ((link.mode != QLatin1String("verifyEmail") && link.mode != QLatin1String("resetPassword")) ||
        !codeForm.match(link.code).hasMatch())
        return std::nullopt;
    return link;
}

// A changed account shows at once: the verified flag, or a session that a reset ended.
void reloadCurrentUser() {
    // Without a signed-in user there is nothing to reload; the reload's result is ignored.
    if (auth().currentUser())
        auth().reload([](const std::optional<platform::AuthError>&) {});
}

} // namespace

const QString MailLinks::kVerified = QStringLiteral("Your email address is verified.");
const QString MailLinks::kPasswordChanged =
    QStringLiteral("Your password has been changed. Sign in with the new password.");
const QString MailLinks::kExpired = QStringLiteral("This link has expired. Ask for a new email.");
const QString MailLinks::kUsed = QStringLiteral("This link has already been used or is no longer valid.");
const QString MailLinks::kMalformed = QStringLiteral("This link cannot be opened by Lexaro.");
const QString MailLinks::kFailed = QStringLiteral("The link could not be applied. Please try again.");
const QString MailLinks::kMismatch = QStringLiteral("The two passwords are not the same");
const QString MailLinks::kTooShort = QStringLiteral("Use at least 6 characters");

MailLinks::MailLinks(QObject* parent) : QObject(parent) {}

void MailLinks::setInstance(MailLinks* instance) {
    instanceSlot() = instance;
}

MailLinks* MailLinks::create(QQmlEngine*, QJSEngine*) {
    // Without a scene (a screen under test) the engine gets one of its own.
    MailLinks* instance = instanceSlot();
    if (!instance)
        return new MailLinks;
    // The scene's instance keeps C++ ownership, so the QML engine never deletes it.
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

// An expired code gives kExpired and an invalid one gives kUsed; every other code gives the
// generic kFailed.
QString MailLinks::textForError(int code) {
    switch (code) {
    case platform::kExpiredActionCode:
        return kExpired;
    case platform::kInvalidActionCode:
        return kUsed;
    default:
        return kFailed;
    }
}

void MailLinks::tell(const QString& message) {
    message_ = message;
    emit messageChanged();
}

void MailLinks::clearMessage() {
    tell(QString());
}

// The service's own message goes only to the debug log; the player sees one of the fixed texts.
bool MailLinks::refused(const std::optional<platform::AuthError>& error) {
    if (!error)
        return false;
    platform::debugLog(error->message);
    tell(textForError(error->code));
    return true;
}

// A non-empty code is what makes resetShown true. cancelReset passes empty strings to hide the
// page, and each call also clears the error and the busy flag.
void MailLinks::setReset(const QString& code, const QString& email) {
    resetCode_ = code;
    resetEmail_ = email;
    resetError_.clear();
    resetBusy_ = false;
    emit resetChanged();
}

void MailLinks::cancelReset() {
    setReset(QString(), QString());
}

void MailLinks::open(const QString& url) {
    const std::optional<ParsedLink> link = parse(url);
    if (!link) {
        tell(kMalformed);
        return;
    }
    QPointer<MailLinks> self(this);
    if (link->mode == QLatin1String("verifyEmail")) {
        auth().applyActionCode(link->code, [self](const std::optional<platform::AuthError>& error) {
            if (self && !self->refused(error)) {
                reloadCurrentUser();
                self->tell(kVerified);
            }
        });
        return;
    }
    // parse() admits only the two modes, so reaching here means a resetPassword link.
    auth().verifyPasswordResetCode(
        link->code,
        [self, code = link->code](const QString& email, const std::optional<platform::AuthError>& error) {
            if (self && !self->refused(error))
                self->setReset(code, email);
        });
}

void MailLinks::confirmReset(const QString& password, const QString& repeated) {
    // Nothing happens when no page is shown or a request is already running, so a repeated tap
    // sends only one request.
    if (resetCode_.isEmpty() || resetBusy_)
        return;
    // The mismatch check comes first: "abc" against "abd" gives kMismatch, not kTooShort.
    if (password != repeated)
        resetError_ = kMismatch;
    else if (password.size() < kMinPasswordLength)
        resetError_ = kTooShort;
    else
        resetError_.clear();
    if (!resetError_.isEmpty()) {
        emit resetChanged();
        return;
    }
    resetBusy_ = true;
    emit resetChanged();
    QPointer<MailLinks> self(this);
    auth().confirmPasswordReset(resetCode_, password,
                                [self](const std::optional<platform::AuthError>& error) {
                                    if (!self)
                                        return;
                                    // For the service's error 17026, the page stays open with the
                                    // same code and kTooShort is shown, so the player can try
                                    // another password.
                                    if (error && error->code == 17026) {
                                        self->resetBusy_ = false;
                                        self->resetError_ = kTooShort;
                                        emit self->resetChanged();
                                        return;
                                    }
                                    // Every other outcome, success or refusal, closes the page
                                    // before the message is told.
                                    self->cancelReset();
                                    if (!self->refused(error)) {
                                        reloadCurrentUser();
                                        self->tell(kPasswordChanged);
                                    }
                                });
}
