#pragma once
// Opens the links of the host's mails (lexaro://auth/action?mode=...&oobCode=...): a verification
// link marks the address verified; a reset link opens the new-password page, which sets the
// password through confirmReset. What came of a link is told to the player in `message`. Links
// reach it from the window (a copy started with --open-link) or from the local socket.

#include "platform/AuthService.h"

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

class MailLinks : public QObject {
    Q_OBJECT
    // What came of the last link, for an alert; empty when there is nothing to tell.
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    // The new-password page: shown for a valid reset link, with the account's address.
    Q_PROPERTY(bool resetShown READ resetShown NOTIFY resetChanged)
    Q_PROPERTY(QString resetEmail READ resetEmail NOTIFY resetChanged)
    Q_PROPERTY(QString resetError READ resetError NOTIFY resetChanged)
    Q_PROPERTY(bool resetBusy READ resetBusy NOTIFY resetChanged)

public:
    static constexpr int kMinPasswordLength = 6;

    explicit MailLinks(QObject* parent = nullptr);

    static void setInstance(MailLinks* instance);
    static MailLinks* create(QQmlEngine*, QJSEngine*);

    [[nodiscard]] QString message() const { return message_; }
    [[nodiscard]] bool resetShown() const { return !resetCode_.isEmpty(); }
    [[nodiscard]] QString resetEmail() const { return resetEmail_; }
    [[nodiscard]] QString resetError() const { return resetError_; }
    [[nodiscard]] bool resetBusy() const { return resetBusy_; }

    Q_INVOKABLE void open(const QString& url);
    // The new-password page's action: both entries must match and be long enough.
    Q_INVOKABLE void confirmReset(const QString& password, const QString& repeated);
    Q_INVOKABLE void cancelReset();
    Q_INVOKABLE void clearMessage();

    // The player-facing texts.
    static const QString kVerified;
    static const QString kPasswordChanged;
    static const QString kExpired;
    static const QString kUsed;
    static const QString kMalformed;
    static const QString kFailed;
    static const QString kMismatch;
    static const QString kTooShort;

signals:
    void messageChanged();
    void resetChanged();

private:
    void tell(const QString& message);
    // Tells what a refused link means; false when there is no error.
    bool refused(const std::optional<platform::AuthError>& error);
    void setReset(const QString& code, const QString& email);
    [[nodiscard]] static QString textForError(int code);

    QString message_;
    QString resetCode_;
    QString resetEmail_;
    QString resetError_;
    bool resetBusy_ = false;
};

// QML's singleton MailLinks: the scene's one instance.
struct MailLinksForeign {
    Q_GADGET
    QML_FOREIGN(MailLinks)
    QML_NAMED_ELEMENT(MailLinks)
    QML_SINGLETON
public:
    static MailLinks* create(QQmlEngine* qml, QJSEngine* js) { return MailLinks::create(qml, js); }
};
