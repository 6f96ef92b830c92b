#pragma once
// The app's authentication service over the local host's account store. Account work (password
// hashing is deliberately slow) runs on a worker thread, one operation at a time in call order;
// completions and state reports come back on the main thread. The session token is kept in the
// preferences so the signed-in user is restored at the next launch; it never reaches a log.

#include "platform/AuthService.h"

#include <QThreadPool>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace backend {
class Accounts;
struct AuthOutcome;
} // namespace backend

namespace platform {

class MainThreadPoster;
class Preferences;

class LocalAuthService final : public AuthService {
public:
    static constexpr const char* kSessionTokenKey = "authSessionToken";

    // Restores the kept session, when still valid, before returning. Both must outlive this
    // object. Create on the main thread.
    LocalAuthService(backend::Accounts& accounts, Preferences& preferences);
    // Waits for the operation in progress; results not yet delivered are dropped.
    ~LocalAuthService() override;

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

private:
    // Runs `work` on the worker, then `done` with its outcome on the main thread.
    void run(std::function<backend::AuthOutcome(backend::Accounts&)> work,
             std::function<void(const backend::AuthOutcome&)> done);
    void failWithoutUser(const AuthDone& completion);
    void completeWithUser(const backend::AuthOutcome& outcome, const AuthCompletion& completion);
    void setUser(const std::optional<AuthUser>& user);
    void keepSession(const std::string& token);
    void dropSession();
    void endSession(const std::string& token);

    backend::Accounts& accounts_;
    Preferences& preferences_;
    std::optional<AuthUser> user_;
    std::vector<AuthStateListener> listeners_;
    std::shared_ptr<MainThreadPoster> poster_;
    QThreadPool worker_;
};

} // namespace platform
