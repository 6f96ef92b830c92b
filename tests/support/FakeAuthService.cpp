/*
 * Fakes the authentication service on the main thread's event loop. Each operation records a Call,
 * then finishUser or finishDone checks the operation's script from succeedWith or failWith and
 * posts the outcome through the MainThreadPoster. On success, apply() replaces the user and posts
 * one report per state listener. The completion is posted from inside a later task, so it runs
 * after those reports. Only signOut works synchronously.
 */
#include "tests/support/FakeAuthService.h"

#include "platform/MainThread.h"

namespace lexaro::test {

using platform::AuthError;
using platform::AuthUser;

FakeAuthService::FakeAuthService() : poster_(std::make_unique<platform::MainThreadPoster>()) {}

FakeAuthService::~FakeAuthService() = default;

void FakeAuthService::setCurrentUser(const std::optional<AuthUser>& user) {
    apply(user);
}

void FakeAuthService::succeedWith(Op op, const AuthUser& user) {
    // The script stays in force for every later call of this operation until it is replaced or
    // cleared.
    scripts_[op] = Script{user, std::nullopt};
}

void FakeAuthService::failWith(Op op, int code, const QString& message) {
    // An empty message becomes "Error " plus the code, so code 17009 gives "Error 17009".
    scripts_[op] = Script{
        std::nullopt, AuthError{code, message.isEmpty() ? QStringLiteral("Error %1").arg(code) : message}};
}

void FakeAuthService::clearScript(Op op) {
    scripts_.erase(op);
}

QStringList FakeAuthService::operations() const {
    QStringList out;
    for (const auto& c : calls_)
        out.append(c.operation);
    return out;
}

const FakeAuthService::Script* FakeAuthService::script(Op op) const {
    auto it = scripts_.find(op);
    return it == scripts_.end() ? nullptr : &it->second;
}

void FakeAuthService::apply(const std::optional<AuthUser>& user) {
    // Setting an equal user posts no reports, so listeners hear only of real changes.
    if (user == user_)
        return;
    user_ = user;
    for (const auto& listener : listeners_)
        poster_->post([listener, user] { listener(user); });
}

void FakeAuthService::addStateDidChangeListener(platform::AuthStateListener listener) {
    listeners_.push_back(listener);
    // A new listener is first told the user as it was at registration, even if the user changes
    // before the report runs.
    poster_->post([listener, user = user_] { listener(user); });
}

void FakeAuthService::finishUser(Op op, std::optional<AuthUser> next, bool dropUser,
                                 platform::AuthCompletion completion) {
    const Script* s = script(op);
    // A scripted error completes with that error and leaves the user and listeners untouched.
    if (s && s->error) {
        poster_->post([completion = std::move(completion), error = *s->error] {
            if (completion)
                completion(std::nullopt, error);
        });
        return;
    }
    if (s && s->user)
        next = s->user;
    poster_->post([this, completion = std::move(completion), next, dropUser] {
        // With no user to set and no drop requested, the user stays and the completion gets no
        // user.
        if (next || dropUser)
            apply(dropUser ? std::nullopt : next);
        // The listeners' reports were posted by apply(): the completion runs after them.
        poster_->post([completion, next] {
            if (completion)
                completion(next, std::nullopt);
        });
    });
}

void FakeAuthService::finishDone(Op op, bool dropUser, platform::AuthDone completion) {
    const Script* s = script(op);
    // Only a script can give these operations a user. Without one they change the user only when
    // dropUser is set.
    std::optional<AuthError> error = s ? s->error : std::nullopt;
    std::optional<AuthUser> next = s && s->user ? s->user : std::nullopt;
    poster_->post([this, completion = std::move(completion), error, next, dropUser] {
        if (!error && (dropUser || next))
            apply(dropUser ? std::nullopt : next);
        poster_->post([completion, error] {
            if (completion)
                completion(error);
        });
    });
}

void FakeAuthService::signInAnonymously(platform::AuthCompletion completion) {
    calls_.append({QStringLiteral("signInAnonymously"), {}, {}});
    if (user_ && user_->isAnonymous && !script(Op::SignInAnonymously)) {
        finishUser(Op::SignInAnonymously, user_, false, std::move(completion));
        return;
    }
    // The counter advances before the outcome is known. If the first attempt is scripted to fail,
    // the next new user is "anon-2".
    AuthUser next{QStringLiteral("anon-%1").arg(++anonymousCount_), {}, true, false};
    finishUser(Op::SignInAnonymously, next, false, std::move(completion));
}

void FakeAuthService::signIn(const QString& email, const QString& password,
                             platform::AuthCompletion completion) {
    calls_.append({QStringLiteral("signIn"), email, password});
    // The password is recorded but never checked. The uid comes from the e-mail alone.
    finishUser(Op::SignIn, AuthUser{QStringLiteral("user-") + email, email, false, false}, false,
               std::move(completion));
}

void FakeAuthService::link(const platform::EmailCredential& credential, platform::AuthCompletion completion) {
    calls_.append({QStringLiteral("link"), credential.email, credential.password});
    // With nobody signed in and no script, the link completes later with error 17011 and no state
    // change.
    if (!user_ && !script(Op::Link)) {
        poster_->post([completion] {
            if (completion)
                completion(std::nullopt, AuthError{17011, QStringLiteral("No user is signed in.")});
        });
        return;
    }
    std::optional<AuthUser> next = user_;
    // The uid stays the same; only the e-mail and the anonymous flag change.
    if (next) {
        next->email = credential.email;
        next->isAnonymous = false;
    }
    finishUser(Op::Link, next, false, std::move(completion));
}

void FakeAuthService::reload(platform::AuthDone completion) {
    calls_.append({QStringLiteral("reload"), {}, {}});
    finishDone(Op::Reload, false, std::move(completion));
}

std::optional<AuthError> FakeAuthService::signOut() {
    calls_.append({QStringLiteral("signOut"), {}, {}});
    // A scripted error comes back directly as the return value, and the user is kept.
    if (const Script* s = script(Op::SignOut); s && s->error)
        return s->error;
    apply(std::nullopt);
    return std::nullopt;
}

void FakeAuthService::deleteUser(platform::AuthDone completion) {
    calls_.append({QStringLiteral("deleteUser"), {}, {}});
    finishDone(Op::DeleteUser, true, std::move(completion));
}

void FakeAuthService::sendPasswordReset(const QString& email, platform::AuthDone completion) {
    calls_.append({QStringLiteral("sendPasswordReset"), email, {}});
    finishDone(Op::SendPasswordReset, false, std::move(completion));
}

void FakeAuthService::sendEmailVerification(platform::AuthDone completion) {
    calls_.append({QStringLiteral("sendEmailVerification"), {}, {}});
    finishDone(Op::SendEmailVerification, false, std::move(completion));
}

} // namespace lexaro::test
