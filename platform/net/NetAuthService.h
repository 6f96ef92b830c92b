#pragma once
// The app's authentication service over a network game host. The host issues a session token at
// sign-in; it is kept in the preferences per host (with the account, so the signed-in user is
// restored at launch without waiting for the network), checked with the host in the background,
// and dropped when the host no longer knows it. Completions and state reports come back on the
// main thread. Neither password nor token is ever logged.

#include "platform/AuthService.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace grpc {
class Status;
} // namespace grpc
namespace lexaro::net {
class AuthReply;
} // namespace lexaro::net

namespace platform {

class MainThreadPoster;
class NetConnection;
class Preferences;

class NetAuthService final : public AuthService {
public:
    // Both must outlive this object. Create on the main thread.
    NetAuthService(std::shared_ptr<NetConnection> connection, Preferences& preferences);
    // Results not yet delivered are dropped.
    ~NetAuthService() override;

    [[nodiscard]] std::optional<AuthUser> currentUser() const override { return user_; }
    void addStateDidChangeListener(AuthStateListener listener) override;
    void signInAnonymously(AuthCompletion completion) override;
    void signIn(const QString& email, const QString& password, AuthCompletion completion) override;
    void link(const EmailCredential& credential, AuthCompletion completion) override;
    void reload(AuthDone completion) override;
    std::optional<AuthError> signOut() override;
    void deleteUser(AuthDone completion) override;
    void sendPasswordReset(const QString& email, AuthDone completion) override;
    void sendEmailVerification(AuthDone completion) override;

    void applyActionCode(const QString& code, AuthDone completion) override;
    void verifyPasswordResetCode(const QString& code, ResetCodeCompletion completion) override;
    void confirmPasswordReset(const QString& code, const QString& newPassword, AuthDone completion) override;

    // The preference keys of a host's session.
    [[nodiscard]] static QString tokenKey(const QString& host);
    [[nodiscard]] static QString userKey(const QString& host);

    struct Outcome {
        int error = 0;
        QString message;
        QString problem; // why the call did not reach the host, in a few words
        std::optional<AuthUser> user;
        std::string token;
        // The host did not answer the call itself (out of reach, or turned it away for now): what
        // the app holds stays as it is.
        bool unanswered = false;
    };
    // A call's result as the app sees it, chosen by the status code. Any thread.
    [[nodiscard]] static Outcome outcomeOf(const grpc::Status& status, const lexaro::net::AuthReply& reply);

private:
    struct Rpc;
    void completeWithUser(const Outcome& outcome, const AuthCompletion& completion);
    void finish(const Outcome& outcome, const AuthDone& completion);
    void failWithoutUser(const AuthDone& completion);
    void setUser(const std::optional<AuthUser>& user);
    void keepSession(const std::string& token, const AuthUser& user);
    void dropSession();
    void checkKeptSession();
    void tryAnonymousSignIn();
    void anonymousSignInFailed(const QString& problem);

    std::shared_ptr<NetConnection> connection_;
    Preferences& preferences_;
    std::unique_ptr<Rpc> rpc_;
    std::optional<AuthUser> user_;
    std::string token_;
    std::vector<AuthStateListener> listeners_;
    std::shared_ptr<MainThreadPoster> poster_;
    // A failed anonymous sign-in is tried again until it succeeds; these wait for it.
    std::vector<AuthCompletion> anonymousWaiting_;
    int anonymousFailures_ = 0;
    QObject retryContext_;
};

} // namespace platform
