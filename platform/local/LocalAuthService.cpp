/*
 * Implements the auth service over the embedded Accounts store. Each account operation runs on a
 * one-thread pool, one job at a time, and its result is posted back to the main thread. There the
 * held user, the saved session token and the listeners are updated. The token kept in Preferences
 * ties the app to a host session: the constructor resumes it, a new sign-in replaces and ends the
 * old one, and sign-out, deletion or a failed reload drops it. Completions are always posted,
 * never called inside the request, and they follow any state reports the same result caused.
 */
#include "platform/local/LocalAuthService.h"

#include "backend/accounts/Accounts.h"
#include "platform/MainThread.h"
#include "platform/Preferences.h"

namespace platform {

namespace {

// The session was ended elsewhere (a password reset): the user must sign in again.
constexpr int kSessionEnded = 17021;

AuthUser toUser(const backend::Account& account) {
    return AuthUser{QString::fromStdString(account.uid), QString::fromStdString(account.email),
                    account.anonymous, account.emailVerified};
}

// Any code not listed, including 0, gets the generic internal-error text.
QString describe(int code) {
    switch (code) {
    case backend::AuthUserDisabled:
        return QStringLiteral("The user account has been disabled.");
    case backend::AuthOperationNotAllowed:
        return QStringLiteral("This operation is not allowed.");
    case backend::AuthEmailAlreadyInUse:
        return QStringLiteral("The email address is already in use by another account.");
    case backend::AuthInvalidEmail:
        return QStringLiteral("The email address is badly formatted.");
    case backend::AuthWrongPassword:
        return QStringLiteral("The password is invalid or the user does not have a password.");
    case backend::AuthTooManyRequests:
        return QStringLiteral("Too many requests. Try again later.");
    case backend::AuthUserNotFound:
        return QStringLiteral("There is no user record corresponding to this identifier.");
    case backend::AuthWeakPassword:
        return QStringLiteral("The password must be 6 characters long or more.");
    case backend::AuthExpiredActionCode:
        return QStringLiteral("The action code has expired.");
    case backend::AuthInvalidActionCode:
        return QStringLiteral("The action code is invalid. It may have been used already.");
    case kSessionEnded:
        return QStringLiteral("The user's credential is no longer valid. The user must sign in again.");
    default:
        return QStringLiteral("An internal error has occurred.");
    }
}

// The host's own message wins; only an empty one falls back to the stock text for the code.
AuthError toError(const backend::AuthOutcome& outcome) {
    return AuthError{outcome.error, outcome.message.empty() ? describe(outcome.error)
                                                            : QString::fromStdString(outcome.message)};
}

std::optional<AuthError> errorOf(const backend::AuthOutcome& outcome) {
    return outcome.ok() ? std::nullopt : std::optional(toError(outcome));
}

AuthError noUser() {
    return AuthError{backend::AuthUserNotFound, QStringLiteral("No user is signed in.")};
}

} // namespace

LocalAuthService::LocalAuthService(backend::Accounts& accounts, Preferences& preferences)
    : accounts_(accounts), preferences_(preferences), poster_(std::make_shared<MainThreadPoster>()) {
    // A single thread that never expires, so account calls run strictly one after another on a
    // thread kept for the service's life.
    worker_.setMaxThreadCount(1);
    worker_.setExpiryTimeout(-1);
    const std::string token =
        preferences_.value(QString::fromLatin1(kSessionTokenKey)).toString().toStdString();
    if (token.empty())
        return;
    // The saved token is resumed synchronously here. A token the host no longer knows, or one for
    // a disabled account, is erased so that it is not tried again.
    if (auto account = accounts_.resumeSession(token); account && !account->disabled)
        user_ = toUser(*account);
    else
        preferences_.remove(QString::fromLatin1(kSessionTokenKey));
}

LocalAuthService::~LocalAuthService() {
    // The poster is closed before waiting, because jobs that finish during the wait still post
    // their results to it.
    poster_->close();
    worker_.waitForDone();
}

void LocalAuthService::run(std::function<backend::AuthOutcome(backend::Accounts&)> work,
                           std::function<void(const backend::AuthOutcome&)> done) {
    // The worker job holds the poster by shared pointer and never touches this; only done, posted
    // back, runs on the main thread.
    auto poster = poster_;
    backend::Accounts& accounts = accounts_;
    worker_.start([&accounts, poster, work = std::move(work), done = std::move(done)] {
        backend::AuthOutcome outcome = work(accounts);
        poster->post([done, outcome = std::move(outcome)] { done(outcome); });
    });
}

void LocalAuthService::setUser(const std::optional<AuthUser>& user) {
    // Reports only real changes. Listeners are copied first so that one added meanwhile cannot
    // disturb the loop, and each report is posted rather than called.
    if (user == user_)
        return;
    user_ = user;
    for (const auto& listener : std::vector(listeners_))
        poster_->post([listener, user] { listener(user); });
}

void LocalAuthService::endSession(const std::string& token) {
    run(
        [token](backend::Accounts& a) {
            a.endSession(token);
            // Ending an old session is fire-and-forget; its outcome is ignored.
            return backend::AuthOutcome{};
        },
        [](const backend::AuthOutcome&) {});
}

void LocalAuthService::keepSession(const std::string& token) {
    if (token.empty())
        return;
    const QString key = QString::fromLatin1(kSessionTokenKey);
    const std::string previous = preferences_.value(key).toString().toStdString();
    // A different new token ends the previous session on the host so that it does not linger; the
    // same token again is left alone.
    if (!previous.empty() && previous != token)
        endSession(previous);
    // Permissions are narrowed before the write, so the token goes into an owner-only file.
    preferences_.restrictToOwner();
    preferences_.setValue(key, QString::fromStdString(token));
}

void LocalAuthService::dropSession() {
    const QString key = QString::fromLatin1(kSessionTokenKey);
    const std::string token = preferences_.value(key).toString().toStdString();
    // The token is removed locally before the host is told, so it is gone from the preferences
    // even if ending the session fails.
    preferences_.remove(key);
    if (!token.empty())
        endSession(token);
}

void LocalAuthService::completeWithUser(const backend::AuthOutcome& outcome,
                                        const AuthCompletion& completion) {
    if (!outcome.ok() || !outcome.account) {
        // A success that carries no account still fails, with the internal-error code and the
        // generic text.
        if (completion)
            completion(std::nullopt,
                       outcome.ok() ? AuthError{backend::AuthInternalError, describe(0)} : toError(outcome));
        return;
    }
    keepSession(outcome.sessionToken);
    const AuthUser user = toUser(*outcome.account);
    setUser(user);
    // The state reports were posted by setUser: the completion follows them.
    poster_->post([completion, user] {
        if (completion)
            completion(user, std::nullopt);
    });
}

void LocalAuthService::failWithoutUser(const AuthDone& completion) {
    poster_->post([completion] {
        if (completion)
            completion(noUser());
    });
}

void LocalAuthService::addStateDidChangeListener(AuthStateListener listener) {
    listeners_.push_back(listener);
    poster_->post([listener, user = user_] { listener(user); });
}

void LocalAuthService::signInAnonymously(AuthCompletion completion) {
    // An anonymous user already held is returned as it is, rather than creating a second anonymous
    // account.
    if (user_ && user_->isAnonymous) {
        poster_->post([completion, user = *user_] {
            if (completion)
                completion(user, std::nullopt);
        });
        return;
    }
    run([](backend::Accounts& a) { return a.createAnonymous(); },
        [this, completion](const backend::AuthOutcome& o) { completeWithUser(o, completion); });
}

void LocalAuthService::signIn(const QString& email, const QString& password, AuthCompletion completion) {
    run([email = email.toStdString(), password = password.toStdString()](
            backend::Accounts& a) { return a.signInWithEmail(email, password); },
        [this, completion](const backend::AuthOutcome& o) { completeWithUser(o, completion); });
}

void LocalAuthService::link(const EmailCredential& credential, AuthCompletion completion) {
    if (!user_) {
        poster_->post([completion] {
            if (completion)
                completion(std::nullopt, noUser());
        });
        return;
    }
    // The uid is captured now, so the check below compares the result against the user who asked
    // for the link.
    run([uid = user_->uid.toStdString(), email = credential.email.toStdString(),
         password = credential.password.toStdString()](
            backend::Accounts& a) { return a.linkEmail(uid, email, password); },
        [this, completion, uid = user_->uid](const backend::AuthOutcome& o) {
            // A sign-out or another sign-in while linking: the result belongs to a user no longer held.
            if (o.ok() && (!user_ || user_->uid != uid)) {
                if (completion)
                    completion(std::nullopt, noUser());
                return;
            }
            completeWithUser(o, completion);
        });
}

void LocalAuthService::reload(AuthDone completion) {
    if (!user_)
        return failWithoutUser(completion);
    const std::string token =
        preferences_.value(QString::fromLatin1(kSessionTokenKey)).toString().toStdString();
    run(
        [uid = user_->uid.toStdString(), token](backend::Accounts& a) {
            // Checks run in order: missing account, then disabled, then an ended session; with no
            // saved token the session check is skipped.
            backend::AuthOutcome o;
            o.account = a.account(uid);
            if (!o.account)
                o.error = backend::AuthUserNotFound;
            else if (o.account->disabled)
                o.error = backend::AuthUserDisabled;
            else if (!token.empty() && !a.resumeSession(token))
                o.error = kSessionEnded;
            return o;
        },
        [this, completion, uid = user_->uid](const backend::AuthOutcome& o) {
            // Only the user who asked is updated; a result for someone since signed out still
            // reaches the completion.
            if (user_ && user_->uid == uid) {
                if (o.ok())
                    setUser(toUser(*o.account));
                else {
                    // The account is gone or disabled, or its session was ended: it is over here too.
                    dropSession();
                    setUser(std::nullopt);
                }
            }
            // Posted again so that the completion follows the state reports setUser has just
            // posted.
            poster_->post([completion, error = errorOf(o)] {
                if (completion)
                    completion(error);
            });
        });
}

std::optional<AuthError> LocalAuthService::signOut() {
    // Sign-out is local and immediate; the host's session is ended in the background, and the
    // returned error is always empty.
    dropSession();
    setUser(std::nullopt);
    return std::nullopt;
}

void LocalAuthService::deleteUser(AuthDone completion) {
    if (!user_)
        return failWithoutUser(completion);
    run([uid = user_->uid.toStdString()](backend::Accounts& a) { return a.deleteAccount(uid); },
        [this, completion, uid = user_->uid](const backend::AuthOutcome& o) {
            // A failed delete, or one that finishes after the user changed, leaves the held user
            // and the token as they are.
            if (o.ok() && user_ && user_->uid == uid) {
                dropSession();
                setUser(std::nullopt);
            }
            poster_->post([completion, error = errorOf(o)] {
                if (completion)
                    completion(error);
            });
        });
}

void LocalAuthService::sendPasswordReset(const QString& email, AuthDone completion) {
    // Needs no signed-in user; done already runs on the main thread, so the error goes straight to
    // the completion.
    run([email = email.toStdString()](backend::Accounts& a) { return a.sendPasswordReset(email); },
        [completion](const backend::AuthOutcome& o) {
            if (completion)
                completion(errorOf(o));
        });
}

void LocalAuthService::sendEmailVerification(AuthDone completion) {
    if (!user_)
        return failWithoutUser(completion);
    run([uid = user_->uid.toStdString()](backend::Accounts& a) { return a.sendEmailVerification(uid); },
        [completion](const backend::AuthOutcome& o) {
            if (completion)
                completion(errorOf(o));
        });
}

} // namespace platform

namespace platform {

void LocalAuthService::applyActionCode(const QString& code, AuthDone completion) {
    // Needs no signed-in user, and the held user is not changed here; a verified email shows in it
    // only after reload.
    run([code = code.toStdString()](backend::Accounts& a) { return a.applyVerificationToken(code); },
        [completion](const backend::AuthOutcome& o) {
            if (completion)
                completion(errorOf(o));
        });
}

void LocalAuthService::verifyPasswordResetCode(const QString& code, ResetCodeCompletion completion) {
    run([code = code.toStdString()](backend::Accounts& a) { return a.checkPasswordResetToken(code); },
        [completion](const backend::AuthOutcome& o) {
            // The email is given only on success with an account; otherwise the text is empty and
            // the error says why.
            if (completion)
                completion(o.ok() && o.account ? QString::fromStdString(o.account->email) : QString(),
                           errorOf(o));
        });
}

void LocalAuthService::confirmPasswordReset(const QString& code, const QString& newPassword,
                                            AuthDone completion) {
    run([code = code.toStdString(), password = newPassword.toStdString()](
            backend::Accounts& a) { return a.resetPassword(code, password); },
        [completion](const backend::AuthOutcome& o) {
            if (completion)
                completion(errorOf(o));
        });
}

} // namespace platform
