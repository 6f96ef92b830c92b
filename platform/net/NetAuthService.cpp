/*
 * Implements AuthService against the host's gRPC accounts service. The session token and a JSON
 * copy of the user are kept in Preferences under keys that include the host, restored by the
 * constructor and then confirmed with a Reload call. Every call goes through Rpc::run, which maps
 * the gRPC status and reply to an Outcome and posts its handler to the main thread; handlers
 * update the user through setUser, which posts state reports, and post their completion afterwards
 * so listeners hear first. Anonymous sign-in retries with a growing pause until it succeeds,
 * collecting the completions of callers who ask meanwhile. Replacing or dropping a session sends
 * SignOut for the old token.
 */
#include "platform/net/NetAuthService.h"

#include "backend/accounts/Accounts.h"
#include "net/Wire.h"
#include "net/proto/accounts.grpc.pb.h"
#include "platform/HostStatus.h"
#include "platform/MainThread.h"
#include "platform/Preferences.h"
#include "platform/net/NetConnection.h"
#include "platform/net/UnaryCalls.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <algorithm>
#include <grpcpp/grpcpp.h>

namespace platform {

namespace pb = lexaro::net;

namespace {

// Each account call is given this deadline.
constexpr auto kDeadline = std::chrono::seconds(30);

// The pause before the next anonymous sign-in after `failures` failed ones: 250 ms doubling to
// 1.5 s, so that with the channel's own pause between connection tries the player gets in within
// a few seconds of the host's start.
std::chrono::milliseconds anonymousRetryDelay(int failures) {
    // failures 0, 1 and 2 give 250, 500 and 1000 ms; 3 or more would give 2000 ms and are capped
    // at 1500 ms. Capping the shift at 3 also keeps a large count from overflowing it.
    return std::min(std::chrono::milliseconds(250 << std::min(failures, 3)), std::chrono::milliseconds(1500));
}

// Compact JSON of the four user fields, read back by userFromText at the next launch.
QString userText(const AuthUser& user) {
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("uid"), user.uid},
                                                       {QStringLiteral("email"), user.email},
                                                       {QStringLiteral("anonymous"), user.isAnonymous},
                                                       {QStringLiteral("verified"), user.isEmailVerified}})
                                 .toJson(QJsonDocument::Compact));
}

// Text that does not parse yields an empty object and so an empty uid, which counts as no user; a
// missing anonymous field reads as true.
std::optional<AuthUser> userFromText(const QString& text) {
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString uid = o.value(QStringLiteral("uid")).toString();
    if (uid.isEmpty())
        return std::nullopt;
    return AuthUser{uid, o.value(QStringLiteral("email")).toString(),
                    o.value(QStringLiteral("anonymous")).toBool(true),
                    o.value(QStringLiteral("verified")).toBool()};
}

// Zero means success; a failure reply with no message gets a generic one.
std::optional<AuthError> errorOf(const NetAuthService::Outcome& o) {
    if (o.error == 0)
        return std::nullopt;
    return AuthError{o.error,
                     o.message.isEmpty() ? QStringLiteral("An internal error has occurred.") : o.message};
}

AuthError noUser() {
    return AuthError{backend::AuthUserNotFound, QStringLiteral("No user is signed in.")};
}

} // namespace

// Starts account calls; each answer comes back on the main thread.
struct NetAuthService::Rpc {
    // Account calls are issued through this stub, and each answer is posted back through `poster`.
    std::unique_ptr<pb::Accounts::Stub> stub;
    std::shared_ptr<MainThreadPoster> poster;
    std::unique_ptr<UnaryCalls> calls;

    // `start` issues the call on the stub's callback interface. With a token, the call carries
    // it in place of the current session's.
    template <typename Request, typename Start>
    void run(Request request, Start start, std::function<void(const Outcome&)> done,
             const std::optional<std::string>& token = std::nullopt) {
        // With a token, the call carries it in place of the session's; SignOut for an old session
        // relies on this.
        UnaryCalls::Options options(kDeadline);
        options.token = token;
        auto* async = stub->async();
        calls->run<pb::AuthReply>(
            std::move(request), options,
            [async, start](auto* context, auto* req, auto* reply, auto callback) {
                start(async, context, req, reply, std::move(callback));
            },
            [p = poster, done = std::move(done)](const grpc::Status& status, const pb::AuthReply& reply) {
                // outcomeOf runs on whichever thread completes the call; only the handler is
                // posted, and a null handler, as the SignOut calls pass, is skipped.
                p->post([done, outcome = outcomeOf(status, reply)] {
                    if (done)
                        done(outcome);
                });
            });
    }
};

// Adapts one method of the generated async interface to the `start` signature that Rpc::run
// expects.
#define LEXARO_ACCOUNTS_CALL(Method)                                                                         \
    [](auto* async, auto* context, auto* request, auto* reply, auto callback) {                              \
        async->Method(context, request, reply, std::move(callback));                                         \
    }

// Keys include the host so sessions kept for different hosts never mix; for host "h" the key is
// "authSessionToken@h".
QString NetAuthService::tokenKey(const QString& host) {
    return QStringLiteral("authSessionToken@%1").arg(host);
}

QString NetAuthService::userKey(const QString& host) {
    return QStringLiteral("authUser@%1").arg(host);
}

// With a kept token but no readable user, the session is dropped, which also asks the host to end
// it. Otherwise the kept user is taken as current at once and then confirmed with the host.
NetAuthService::NetAuthService(std::shared_ptr<NetConnection> connection, Preferences& preferences)
    : connection_(std::move(connection)), preferences_(preferences), rpc_(std::make_unique<Rpc>()),
      poster_(std::make_shared<MainThreadPoster>()) {
    rpc_->stub = pb::Accounts::NewStub(connection_->channel());
    rpc_->poster = poster_;
    rpc_->calls = std::make_unique<UnaryCalls>(*connection_);
    token_ = preferences_.value(tokenKey(connection_->host())).toString().toStdString();
    if (token_.empty())
        return;
    user_ = userFromText(preferences_.value(userKey(connection_->host())).toString());
    if (!user_) {
        dropSession();
        return;
    }
    connection_->setSessionToken(token_);
    checkKeptSession();
}

// The poster is closed before outstanding calls are cancelled.
NetAuthService::~NetAuthService() {
    poster_->close();
    rpc_->calls->cancelAll();
}

// UNAUTHENTICATED counts as an answer, so callers end the session; RESOURCE_EXHAUSTED and every
// other failure are marked unanswered, so the kept state stays. On OK the reply's own error and
// message are used, and an account with an empty uid gives no user.
NetAuthService::Outcome NetAuthService::outcomeOf(const grpc::Status& status, const pb::AuthReply& reply) {
    Outcome o;
    switch (status.error_code()) {
    case grpc::StatusCode::OK:
        break;
    case grpc::StatusCode::UNAUTHENTICATED:
        // The host no longer knows the session: as good as no account here.
        o.error = backend::AuthUserNotFound;
        o.message = QStringLiteral("No user is signed in.");
        return o;
    case grpc::StatusCode::RESOURCE_EXHAUSTED:
        // The host turned the call away for now, and says why.
        o.error = backend::AuthTooManyRequests;
        o.message = QString::fromStdString(status.error_message());
        o.problem = NetConnection::problemOf(status);
        o.unanswered = true;
        return o;
    default:
        o.error = backend::AuthNetworkError;
        o.message =
            QStringLiteral("Network error (such as timeout, interrupted connection or unreachable host) "
                           "has occurred.");
        o.problem = NetConnection::problemOf(status);
        o.unanswered = true;
        return o;
    }
    o.error = reply.error();
    o.message = QString::fromStdString(reply.message());
    if (reply.has_account() && !reply.account().uid().empty()) {
        const auto& a = reply.account();
        o.user = AuthUser{QString::fromStdString(a.uid()), QString::fromStdString(a.email()), a.anonymous(),
                          a.email_verified()};
    }
    o.token = reply.session_token();
    return o;
}

// The token is captured so an answer arriving after a sign-in or sign-out is ignored.
void NetAuthService::checkKeptSession() {
    rpc_->run(pb::Empty(), LEXARO_ACCOUNTS_CALL(Reload), [this, token = token_](const Outcome& o) {
        if (token != token_ || o.unanswered)
            return; // another session since, or the host did not answer: keep what we have
        // The host answered but refused the session or gave no user: the kept session is dropped
        // and the user cleared.
        if (o.error != 0 || !o.user) {
            dropSession();
            setUser(std::nullopt);
            return;
        }
        // Rewrites the kept user with the host's current copy, e.g. a newly verified email.
        keepSession(token_, *o.user);
        setUser(o.user);
    });
}

void NetAuthService::setUser(const std::optional<AuthUser>& user) {
    // An unchanged user sends no reports; otherwise each listener gets its own posted report.
    if (user == user_)
        return;
    user_ = user;
    for (const auto& listener : std::vector(listeners_))
        poster_->post([listener, user] { listener(user); });
}

void NetAuthService::keepSession(const std::string& token, const AuthUser& user) {
    // A reply without a token leaves the current session as it is.
    if (token.empty())
        return;
    // A different new token ends the old session at the host, carrying the old token explicitly.
    if (!token_.empty() && token_ != token)
        rpc_->run(pb::Empty(), LEXARO_ACCOUNTS_CALL(SignOut), nullptr, token_);
    token_ = token;
    connection_->setSessionToken(token);
    // The preferences are restricted before the token is written.
    preferences_.restrictToOwner();
    preferences_.setValue(tokenKey(connection_->host()), QString::fromStdString(token));
    preferences_.setValue(userKey(connection_->host()), userText(user));
}

// Preferences are cleared first; the host is asked to end the session only when a token was held,
// and the connection then sends none.
void NetAuthService::dropSession() {
    preferences_.remove(tokenKey(connection_->host()));
    preferences_.remove(userKey(connection_->host()));
    if (!token_.empty())
        rpc_->run(pb::Empty(), LEXARO_ACCOUNTS_CALL(SignOut), nullptr, token_);
    token_.clear();
    connection_->setSessionToken({});
}

void NetAuthService::completeWithUser(const Outcome& outcome, const AuthCompletion& completion) {
    // An error-free reply without a user is reported as an internal error, and no state changes.
    if (outcome.error != 0 || !outcome.user) {
        if (completion)
            completion(std::nullopt, outcome.error != 0
                                         ? *errorOf(outcome)
                                         : AuthError{backend::AuthInternalError,
                                                     QStringLiteral("An internal error has occurred.")});
        return;
    }
    if (!outcome.token.empty())
        keepSession(outcome.token, *outcome.user);
    const AuthUser user = *outcome.user;
    setUser(user);
    // The state reports were posted by setUser: the completion follows them.
    poster_->post([completion, user] {
        if (completion)
            completion(user, std::nullopt);
    });
}

// Reports the outcome's error, or nullopt on success, through a posted job.
void NetAuthService::finish(const Outcome& outcome, const AuthDone& completion) {
    poster_->post([completion, error = errorOf(outcome)] {
        if (completion)
            completion(error);
    });
}

void NetAuthService::failWithoutUser(const AuthDone& completion) {
    poster_->post([completion] {
        if (completion)
            completion(noUser());
    });
}

void NetAuthService::addStateDidChangeListener(AuthStateListener listener) {
    // A new listener hears the current state at once, through the poster.
    listeners_.push_back(listener);
    poster_->post([listener, user = user_] { listener(user); });
}

void NetAuthService::signInAnonymously(AuthCompletion completion) {
    // Already anonymous: the current user answers without a call.
    if (user_ && user_->isAnonymous) {
        poster_->post([completion, user = *user_] {
            if (completion)
                completion(user, std::nullopt);
        });
        return;
    }
    anonymousWaiting_.push_back(std::move(completion));
    // Only the first waiting caller starts an attempt; later ones join the queue and are answered
    // together.
    if (anonymousWaiting_.size() == 1)
        tryAnonymousSignIn();
}

// A user signed in by any other means, anonymous or not, answers every waiting caller without a
// call.
void NetAuthService::tryAnonymousSignIn() {
    // Signed in some other way meanwhile: that user answers the waiting sign-ins.
    if (user_) {
        anonymousFailures_ = 0;
        HostStatus::instance().setSignInProblem({});
        const Outcome signedIn{0, {}, {}, user_, {}};
        // The queue is emptied before completions run, so a completion that asks again starts a
        // fresh attempt.
        const auto waiting = std::exchange(anonymousWaiting_, {});
        for (const auto& completion : waiting)
            completeWithUser(signedIn, completion);
        return;
    }
    // The protocol check comes first; its answer may arrive on another thread, so the rest is
    // posted to the main thread.
    connection_->checkProtocol([this, poster = poster_](const std::optional<QString>& problem) {
        poster->post([this, problem] {
            if (problem)
                return anonymousSignInFailed(*problem);
            rpc_->run(pb::Empty(), LEXARO_ACCOUNTS_CALL(SignInAnonymously), [this](const Outcome& o) {
                if (o.error != 0 || !o.user)
                    return anonymousSignInFailed(o.problem.isEmpty() ? o.message : o.problem);
                anonymousFailures_ = 0;
                HostStatus::instance().setSignInProblem({});
                const auto waiting = std::exchange(anonymousWaiting_, {});
                // The waiting completions are wrapped in one, so the session is kept and the state
                // reported once for all of them.
                completeWithUser(
                    o, [waiting](const std::optional<AuthUser>& user, const std::optional<AuthError>& error) {
                        for (const auto& completion : waiting)
                            if (completion)
                                completion(user, error);
                    });
            });
        });
    });
}

void NetAuthService::anonymousSignInFailed(const QString& problem) {
    HostStatus::instance().setSignInProblem(problem);
    // The pause uses the failure count before it is incremented; the timer is tied to
    // retryContext_, so Qt drops it when that object is destroyed.
    QTimer::singleShot(anonymousRetryDelay(anonymousFailures_++), &retryContext_,
                       [this] { tryAnonymousSignIn(); });
}

void NetAuthService::signIn(const QString& email, const QString& password, AuthCompletion completion) {
    pb::Credential request;
    request.set_email(email.toStdString());
    request.set_password(password.toStdString());
    rpc_->run(std::move(request), LEXARO_ACCOUNTS_CALL(SignIn),
              [this, completion](const Outcome& o) { completeWithUser(o, completion); });
}

// Linking needs a signed-in user; without one the completion gets the no-user error.
void NetAuthService::link(const EmailCredential& credential, AuthCompletion completion) {
    if (!user_) {
        poster_->post([completion] {
            if (completion)
                completion(std::nullopt, noUser());
        });
        return;
    }
    pb::Credential request;
    request.set_email(credential.email.toStdString());
    request.set_password(credential.password.toStdString());
    rpc_->run(std::move(request), LEXARO_ACCOUNTS_CALL(Link),
              [this, completion, uid = user_->uid](const Outcome& o) {
                  // A sign-out or another sign-in while linking: the result belongs to a user no longer held.
                  if (o.error == 0 && (!user_ || user_->uid != uid)) {
                      // Only a successful link is refused this way; a failed one is reported as
                      // the host gave it.
                      if (completion)
                          completion(std::nullopt, noUser());
                      return;
                  }
                  completeWithUser(o, completion);
              });
}

void NetAuthService::reload(AuthDone completion) {
    if (!user_)
        return failWithoutUser(completion);
    rpc_->run(pb::Empty(), LEXARO_ACCOUNTS_CALL(Reload),
              [this, completion, uid = user_->uid](const Outcome& o) {
                  // Acts only when the same user is still held and the host answered; a network
                  // failure leaves the session, but its error is still reported.
                  if (user_ && user_->uid == uid && !o.unanswered) {
                      if (o.error == 0 && o.user) {
                          keepSession(token_, *o.user);
                          setUser(o.user);
                      } else {
                          // The account is gone or disabled, or the session ended: it is over here too.
                          dropSession();
                          setUser(std::nullopt);
                      }
                  }
                  finish(o, completion);
              });
}

// Ends the session locally at once and asks the host to end it; never reports an error.
std::optional<AuthError> NetAuthService::signOut() {
    dropSession();
    setUser(std::nullopt);
    return std::nullopt;
}

void NetAuthService::deleteUser(AuthDone completion) {
    if (!user_)
        return failWithoutUser(completion);
    rpc_->run(pb::Empty(), LEXARO_ACCOUNTS_CALL(DeleteAccount),
              [this, completion, uid = user_->uid](const Outcome& o) {
                  // The session is dropped only when the deleted account is still the one held.
                  if (o.error == 0 && user_ && user_->uid == uid) {
                      dropSession();
                      setUser(std::nullopt);
                  }
                  finish(o, completion);
              });
}

// Needs no signed-in user, since the email identifies the account.
void NetAuthService::sendPasswordReset(const QString& email, AuthDone completion) {
    pb::EmailRequest request;
    request.set_email(email.toStdString());
    rpc_->run(std::move(request), LEXARO_ACCOUNTS_CALL(SendPasswordReset),
              [this, completion](const Outcome& o) { finish(o, completion); });
}

void NetAuthService::sendEmailVerification(AuthDone completion) {
    if (!user_)
        return failWithoutUser(completion);
    rpc_->run(pb::Empty(), LEXARO_ACCOUNTS_CALL(SendEmailVerification),
              [this, completion](const Outcome& o) { finish(o, completion); });
}

void NetAuthService::applyActionCode(const QString& code, AuthDone completion) {
    pb::ActionCode request;
    request.set_code(code.toStdString());
    rpc_->run(std::move(request), LEXARO_ACCOUNTS_CALL(ApplyVerification),
              [this, completion](const Outcome& o) {
                  // The verified account replaces the current user only when it is the same
                  // account.
                  if (o.error == 0 && o.user && user_ && user_->uid == o.user->uid) {
                      keepSession(token_, *o.user);
                      setUser(o.user);
                  }
                  finish(o, completion);
              });
}

void NetAuthService::verifyPasswordResetCode(const QString& code, ResetCodeCompletion completion) {
    pb::ActionCode request;
    request.set_code(code.toStdString());
    rpc_->run(std::move(request), LEXARO_ACCOUNTS_CALL(CheckResetCode), [this, completion](const Outcome& o) {
        poster_->post([completion, o] {
            if (completion)
                completion(o.error == 0 && o.user ? o.user->email : QString(), errorOf(o));
        });
    });
}

void NetAuthService::confirmPasswordReset(const QString& code, const QString& newPassword,
                                          AuthDone completion) {
    pb::ActionCode request;
    request.set_code(code.toStdString());
    request.set_new_password(newPassword.toStdString());
    rpc_->run(std::move(request), LEXARO_ACCOUNTS_CALL(ResetPassword),
              [this, completion](const Outcome& o) { finish(o, completion); });
}

} // namespace platform
