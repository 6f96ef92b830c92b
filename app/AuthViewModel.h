#pragma once
// The account view model: holds the signed-in user as the auth service reports it and wraps every
// account operation behind a status text ("good", "bad", "disabled", "email", "password").

#include "docmodel/Value.h"
#include "platform/AuthService.h"
#include "postgame/PastGamesVM.h"

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class QQmlEngine;
class QJSEngine;

class AuthViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isDeleted READ isDeleted WRITE setIsDeleted NOTIFY isDeletedChanged)
    Q_PROPERTY(
        bool emailIsVerified READ emailIsVerified WRITE setEmailIsVerified NOTIFY emailIsVerifiedChanged)
    Q_PROPERTY(
        QString randomUsername READ randomUsername WRITE setRandomUsername NOTIFY randomUsernameChanged)
    Q_PROPERTY(
        bool isDeleteProgress READ isDeleteProgress WRITE setIsDeleteProgress NOTIFY isDeleteProgressChanged)
    // The held user, for the screens: the uid is empty while none is held.
    Q_PROPERTY(bool hasUser READ hasUser NOTIFY userChanged)
    Q_PROPERTY(QString userUid READ userUid NOTIFY userChanged)
    Q_PROPERTY(QString userEmail READ userEmail NOTIFY userChanged)
    Q_PROPERTY(bool userIsAnonymous READ userIsAnonymous NOTIFY userChanged)

public:
    using StatusCallback = std::function<void(const QString& status)>;

    explicit AuthViewModel(QObject* parent = nullptr);

    // The one instance, created by the scene; QML reaches it as the singleton AuthViewModel.
    static void setInstance(AuthViewModel* instance);
    static AuthViewModel* create(QQmlEngine*, QJSEngine*);

    [[nodiscard]] bool isDeleted() const { return isDeleted_; }
    [[nodiscard]] bool emailIsVerified() const { return emailIsVerified_; }
    [[nodiscard]] QString randomUsername() const { return randomUsername_; }
    [[nodiscard]] bool isDeleteProgress() const { return isDeleteProgress_; }
    void setIsDeleted(bool v);
    void setEmailIsVerified(bool v);
    void setRandomUsername(const QString& v);
    void setIsDeleteProgress(bool v);

    [[nodiscard]] const std::optional<platform::AuthUser>& user() const { return user_; }
    [[nodiscard]] bool hasUser() const { return user_.has_value(); }
    [[nodiscard]] QString userUid() const { return user_ ? user_->uid : QString(); }
    [[nodiscard]] QString userEmail() const { return user_ ? user_->email : QString(); }
    [[nodiscard]] bool userIsAnonymous() const { return user_ ? user_->isAnonymous : true; }

    Q_INVOKABLE void listenAuthState();
    Q_INVOKABLE void signInAnonymously();
    void signInWithEmail(const QString& email, const QString& password, PastGamesVM* gamesVM,
                         StatusCallback done);
    void signUpWithEmail(const QString& email, const QString& password, const QString& username, qint64 age,
                         StatusCallback done);
    void checkUsername(const QString& username, StatusCallback done);
    void getRandomUsername(StatusCallback done);
    Q_INVOKABLE void checkEmailVerified();
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void deleteUser();

    // QML forms: the callback is a JavaScript function taking the status text.
    Q_INVOKABLE void signInWithEmail(const QString& email, const QString& password, PastGamesVM* gamesVM,
                                     const QJSValue& done);
    Q_INVOKABLE void signUpWithEmail(const QString& email, const QString& password, const QString& username,
                                     qint64 age, const QJSValue& done);
    Q_INVOKABLE void checkUsername(const QString& username, const QJSValue& done);
    Q_INVOKABLE void getRandomUsername(const QJSValue& done);

    // The account screens' mail requests. The callback gets null when the mail went out, otherwise
    // the error's description (never the address).
    Q_INVOKABLE void sendPasswordReset(const QString& email, const QJSValue& done);
    Q_INVOKABLE void sendEmailVerification(const QJSValue& done);

signals:
    void isDeletedChanged();
    void emailIsVerifiedChanged();
    void randomUsernameChanged();
    void isDeleteProgressChanged();
    void userChanged();

private:
    void sendSignUp(const QString& email, const QString& username, qint64 age, StatusCallback done);
    void handleRandomUsername(const docs::Value& data, const StatusCallback& done);

    bool isDeleted_ = false;
    bool emailIsVerified_ = false;
    QString randomUsername_;
    bool isDeleteProgress_ = false;
    std::optional<platform::AuthUser> user_;
};

// QML's singleton AuthViewModel: the scene's one instance. A foreign type, since Qt 6.4 ignores a
// singleton's create() when the class itself has a public default constructor.
struct AuthViewModelForeign {
    Q_GADGET
    QML_FOREIGN(AuthViewModel)
    QML_NAMED_ELEMENT(AuthViewModel)
    QML_SINGLETON
public:
    static AuthViewModel* create(QQmlEngine* qml, QJSEngine* js) { return AuthViewModel::create(qml, js); }
};
