/*
 * Wraps the auth service and the callable server functions for QML. It covers sign-in, anonymous
 * sign-in, sign-up (linking the current user and then calling the server), username checks, random
 * usernames, e-mail verification and deletion. Callers get status words ("good", "bad" or a few
 * auth-error words) through a StatusCallback, and the QJSValue overloads wrap a JS function into
 * one. Callbacks hold a QPointer to the model, so an answer that arrives after the model is gone
 * is dropped or reported as "bad".
 */
#include "app/AuthViewModel.h"

#include "platform/CallableFunctions.h"
#include "platform/Log.h"
#include "platform/Services.h"
#include "postgame/PastGamesVM.h"

#include <QJSEngine>
#include <QPointer>

using platform::debugLog;

namespace {

AuthViewModel*& instanceSlot() {
    // Null until setInstance is called; create() returns whatever it holds at that moment.
    static AuthViewModel* instance = nullptr;
    return instance;
}

platform::AuthService& auth() {
    // The service pointers are dereferenced without a test, so every method here needs the
    // services installed first.
    return *platform::services().auth;
}
platform::CallableFunctions& functions() {
    return *platform::services().functions;
}

QString statusForAuthError(const platform::AuthError& error) {
    // Four codes get their own status word or log line. Every other code logs its message and
    // gives "bad"; 17006 also gives "bad" but logs a fixed line instead of the message.
    switch (error.code) {
    case 17005:
        return QStringLiteral("disabled");
    case 17006:
        debugLog(QStringLiteral("ih==hi"));
        return QStringLiteral("bad");
    case 17008:
        return QStringLiteral("email");
    case 17009:
        return QStringLiteral("password");
    default:
        debugLog(QStringLiteral("Error: ") + error.message);
        return QStringLiteral("bad");
    }
}

// Writes a callable error when it is of our client's own domain; other domains stay silent.
void logCallableError(const platform::CallableError& error) {
    if (error.domain == platform::kFunctionsErrorDomain)
        debugLog(error.message);
}

AuthViewModel::StatusCallback jsCallback(const QJSValue& fn) {
    // A done value that is not a function makes every status go nowhere.
    return [fn](const QString& status) mutable {
        if (fn.isCallable())
            fn.call({QJSValue(status)});
    };
}

// The mail requests' answer for QML: null, or the error's description.
platform::AuthDone jsDone(const QJSValue& fn) {
    return [fn](const std::optional<platform::AuthError>& error) mutable {
        if (fn.isCallable())
            fn.call({error ? QJSValue(error->message) : QJSValue(QJSValue::NullValue)});
    };
}

void reloadCurrentUser() {
    // Nothing happens without a current user, and the reload's result is ignored.
    if (auth().currentUser())
        auth().reload([](const std::optional<platform::AuthError>&) {});
}

} // namespace

AuthViewModel::AuthViewModel(QObject* parent) : QObject(parent) {}

void AuthViewModel::setInstance(AuthViewModel* instance) {
    instanceSlot() = instance;
}

AuthViewModel* AuthViewModel::create(QQmlEngine*, QJSEngine*) {
    AuthViewModel* instance = instanceSlot();
    // Before setInstance, QML gets null; after it, the object stays owned by C++ and not by the JS
    // engine.
    if (instance)
        QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

void AuthViewModel::setIsDeleted(bool v) {
    // These setters emit on every call, whether or not the value changed.
    isDeleted_ = v;
    emit isDeletedChanged();
}

void AuthViewModel::setEmailIsVerified(bool v) {
    emailIsVerified_ = v;
    emit emailIsVerifiedChanged();
}

void AuthViewModel::setRandomUsername(const QString& v) {
    randomUsername_ = v;
    emit randomUsernameChanged();
}

void AuthViewModel::setIsDeleteProgress(bool v) {
    isDeleteProgress_ = v;
    emit isDeleteProgressChanged();
}

void AuthViewModel::listenAuthState() {
    QPointer<AuthViewModel> self(this);
    // The guard lets the listener outlive the model; each delivery replaces user_ with what the
    // service reports and then notifies.
    auth().addStateDidChangeListener([self](const std::optional<platform::AuthUser>& user) {
        if (!self)
            return;
        self->user_ = user;
        emit self->userChanged();
    });
}

void AuthViewModel::signInAnonymously() {
    debugLog(QStringLiteral("signing in anon!!!!"));
    // An existing user, anonymous or not, is kept, and the anonymous sign-in's result is ignored.
    if (auth().currentUser())
        return;
    auth().signInAnonymously(
        [](const std::optional<platform::AuthUser>&, const std::optional<platform::AuthError>&) {});
}

void AuthViewModel::signInWithEmail(const QString& email, const QString& password, PastGamesVM* gamesVM,
                                    StatusCallback done) {
    QPointer<PastGamesVM> games(gamesVM);
    auth().signIn(email, password,
                  [games, done = std::move(done)](const std::optional<platform::AuthUser>& user,
                                                  const std::optional<platform::AuthError>& error) {
                      if (error) {
                          // Errors go through the auth-error mapping and stop here.
                          done(statusForAuthError(*error));
                          return;
                      }
                      debugLog(QStringLiteral("User signs in successfully"));
                      // The caller hears "good" before the games are requested and the user is
                      // reloaded; a games model deleted in the meantime is skipped.
                      done(QStringLiteral("good"));
                      if (user && games)
                          games->getGames();
                      reloadCurrentUser();
                  });
}

void AuthViewModel::signUpWithEmail(const QString& email, const QString& password, const QString& username,
                                    qint64 age, StatusCallback done) {
    const platform::EmailCredential credential = platform::AuthService::credential(email, password);
    const std::optional<platform::AuthUser> current = auth().currentUser();
    // Sign-up needs a current user to link the credential onto; without one the answer is "bad" at
    // once.
    if (!current) {
        done(QStringLiteral("bad"));
        return;
    }
    // A retry after a failed "signUp" call: the account is already linked to this e-mail, so only
    // the server call is repeated instead of a link that would now fail.
    if (!current->isAnonymous && current->email.compare(email, Qt::CaseInsensitive) == 0) {
        // The e-mail compare ignores case, so a retry typed with different capitals still skips
        // the link.
        sendSignUp(email, username, age, std::move(done));
        return;
    }
    QPointer<AuthViewModel> self(this);
    // Otherwise the credential is linked onto the current user first, and only a successful link
    // leads to the server call.
    auth().link(credential,
                [self, email, username, age, done](const std::optional<platform::AuthUser>&,
                                                   const std::optional<platform::AuthError>& error) {
                    if (error) {
                        done(statusForAuthError(*error));
                        return;
                    }
                    debugLog(QStringLiteral("User signs in successfully"));
                    // A model deleted during the link cannot make the server call, so the caller
                    // gets "bad".
                    if (self)
                        self->sendSignUp(email, username, age, done);
                    else
                        done(QStringLiteral("bad"));
                });
}

void AuthViewModel::sendSignUp(const QString& email, const QString& username, qint64 age,
                               StatusCallback done) {
    // The server receives username, email and age as a map, with age sent as a 64-bit integer.
    docs::Map data{
        {"username", username.toStdString()}, {"email", email.toStdString()}, {"age", int64_t(age)}};
    functions()
        .callable(QStringLiteral("signUp"))
        .call(docs::Value(std::move(data)),
              [done = std::move(done)](const docs::Value&,
                                       const std::optional<platform::CallableError>& error) {
                  // Callable errors are logged only for the client's own domain, and the caller
                  // gets "bad" either way; on success the answer's data is not read.
                  if (error) {
                      logCallableError(*error);
                      done(QStringLiteral("bad"));
                      return;
                  }
                  debugLog(QStringLiteral("stats summary function ran"));
                  done(QStringLiteral("good"));
              });
    // This reload is issued as soon as the call is sent, without waiting for the server's answer.
    reloadCurrentUser();
}

void AuthViewModel::checkUsername(const QString& username, StatusCallback done) {
    functions()
        .callable(QStringLiteral("checkUsernameApp"))
        .call(docs::Value(docs::Map{{"username", username.toStdString()}}),
              [done = std::move(done)](const docs::Value& data,
                                       const std::optional<platform::CallableError>& error) {
                  // The numbered debug lines trace which branch ran.
                  if (error) {
                      if (error->domain == platform::kFunctionsErrorDomain) {
                          debugLog(error->message);
                          debugLog(QStringLiteral("5"));
                      }
                      debugLog(QStringLiteral("6"));
                      done(QStringLiteral("bad"));
                      return;
                  }
                  // A non-map answer gives "bad"; otherwise only a "resp" text exactly equal to
                  // "available" gives "good".
                  const docs::Map* map = data.map();
                  if (!map) {
                      debugLog(QStringLiteral("4"));
                      done(QStringLiteral("bad"));
                      return;
                  }
                  const QString resp = QString::fromStdString(docs::textOr(*map, "resp"));
                  debugLog(resp);
                  debugLog(QStringLiteral("1"));
                  if (resp == QLatin1String("available")) {
                      debugLog(QStringLiteral("2"));
                      done(QStringLiteral("good"));
                  } else {
                      debugLog(QStringLiteral("3"));
                      done(QStringLiteral("bad"));
                  }
              });
}

void AuthViewModel::getRandomUsername(StatusCallback done) {
    QPointer<AuthViewModel> self(this);
    functions()
        .callable(QStringLiteral("getRandomUsername"))
        .call(docs::Value(docs::List{}),
              [self, done = std::move(done)](const docs::Value& data,
                                             const std::optional<platform::CallableError>& error) {
                  if (error) {
                      logCallableError(*error);
                      done(QStringLiteral("bad"));
                      return;
                  }
                  // With the model gone the username has nowhere to go, so the caller gets "bad".
                  if (self)
                      self->handleRandomUsername(data, done);
                  else
                      done(QStringLiteral("bad"));
              });
}

void AuthViewModel::handleRandomUsername(const docs::Value& data, const StatusCallback& done) {
    const docs::Map* map = data.map();
    // A non-map answer leaves randomUsername untouched.
    if (!map) {
        done(QStringLiteral("bad"));
        return;
    }
    // The property is set and its signal sent before the caller hears "good".
    setRandomUsername(QString::fromStdString(docs::textOr(*map, "username")));
    done(QStringLiteral("good"));
}

void AuthViewModel::checkEmailVerified() {
    // Reset first, so the flag reads false while the reload runs and stays false when there is no
    // user.
    setEmailIsVerified(false);
    if (!auth().currentUser())
        return;
    // The flag is read once the reload has finished, so a verification done elsewhere shows at once.
    QPointer<AuthViewModel> self(this);
    auth().reload([self](const std::optional<platform::AuthError>&) {
        if (!self)
            return;
        // The reload's own error is ignored; the flag comes from the current user as it stands
        // afterwards, and is false when there is none.
        const std::optional<platform::AuthUser> current = auth().currentUser();
        self->setEmailIsVerified(current && current->isEmailVerified);
    });
}

void AuthViewModel::signOut() {
    // A sign-out error is only logged.
    if (const std::optional<platform::AuthError> error = auth().signOut())
        debugLog(QStringLiteral("Error signing out: %@ ") + error->message);
}

void AuthViewModel::deleteUser() {
    // Both flags go up before the request, and fall back at once when there is no user.
    setIsDeleted(true);
    setIsDeleteProgress(true);
    if (!auth().currentUser()) {
        setIsDeleted(false);
        setIsDeleteProgress(false);
        return;
    }
    QPointer<AuthViewModel> self(this);
    auth().deleteUser([self](const std::optional<platform::AuthError>& error) {
        if (!self)
            return;
        // On failure both flags go back to false and the error is logged; on success isDeleted
        // stays true as progress ends.
        if (error) {
            self->setIsDeleteProgress(false);
            self->setIsDeleted(false);
            debugLog(error->message);
            return;
        }
        self->setIsDeleted(true);
        self->setIsDeleteProgress(false);
    });
}

void AuthViewModel::signInWithEmail(const QString& email, const QString& password, PastGamesVM* gamesVM,
                                    const QJSValue& done) {
    // The QJSValue overloads wrap the JS function into a StatusCallback, which calls it with one
    // status word.
    signInWithEmail(email, password, gamesVM, jsCallback(done));
}

void AuthViewModel::signUpWithEmail(const QString& email, const QString& password, const QString& username,
                                    qint64 age, const QJSValue& done) {
    signUpWithEmail(email, password, username, age, jsCallback(done));
}

void AuthViewModel::checkUsername(const QString& username, const QJSValue& done) {
    checkUsername(username, jsCallback(done));
}

void AuthViewModel::getRandomUsername(const QJSValue& done) {
    getRandomUsername(jsCallback(done));
}

void AuthViewModel::sendPasswordReset(const QString& email, const QJSValue& done) {
    // Passed straight to the auth service; the model keeps no state for these mail requests.
    auth().sendPasswordReset(email, jsDone(done));
}

void AuthViewModel::sendEmailVerification(const QJSValue& done) {
    auth().sendEmailVerification(jsDone(done));
}
