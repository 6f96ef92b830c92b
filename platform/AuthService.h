#pragma once
// The authentication service as the app sees it. Completions run later on the main thread.

#include <QString>
#include <functional>
#include <optional>

namespace platform {

struct AuthUser {
    QString uid;
    QString email;
    bool isAnonymous = true;
    bool isEmailVerified = false;
    friend bool operator==(const AuthUser&, const AuthUser&) = default;
};

// Numeric codes: 17005 disabled, 17006 operation not allowed, 17007 e-mail already in use,
// 17008 invalid e-mail, 17009 wrong password, 17010 too many requests, 17011 user not found,
// 17026 weak password.
struct AuthError {
    int code = 0;
    QString message;
};

struct EmailCredential {
    QString email;
    QString password;
};

using AuthCompletion =
    std::function<void(const std::optional<AuthUser>& user, const std::optional<AuthError>& error)>;
using AuthDone = std::function<void(const std::optional<AuthError>& error)>;
using AuthStateListener = std::function<void(const std::optional<AuthUser>& user)>;
using ResetCodeCompletion = std::function<void(const QString& email, const std::optional<AuthError>& error)>;

// Codes of a mail link that cannot be used: too old, or unknown or already used.
constexpr int kExpiredActionCode = 17029;
constexpr int kInvalidActionCode = 17030;

class AuthService {
public:
    virtual ~AuthService() = default;
    [[nodiscard]] virtual std::optional<AuthUser> currentUser() const = 0;
    // Told the current state later, then every change. Never removed.
    virtual void addStateDidChangeListener(AuthStateListener listener) = 0;
    virtual void signInAnonymously(AuthCompletion completion) = 0;
    virtual void signIn(const QString& email, const QString& password, AuthCompletion completion) = 0;
    [[nodiscard]] static EmailCredential credential(const QString& email, const QString& password) {
        return {email, password};
    }
    // Links the current (anonymous) user to the credential; the uid stays.
    virtual void link(const EmailCredential& credential, AuthCompletion completion) = 0;
    virtual void reload(AuthDone completion) = 0;
    virtual std::optional<AuthError> signOut() = 0;
    virtual void deleteUser(AuthDone completion) = 0;
    virtual void sendPasswordReset(const QString& email, AuthDone completion) = 0;
    virtual void sendEmailVerification(AuthDone completion) = 0;

    // Mail links. A verification code marks its address verified; a reset code is checked (the
    // completion gets the account's address), then used with the new password, which ends every
    // session of the account. A service without mail links refuses with 17006.
    virtual void applyActionCode(const QString& code, AuthDone completion);
    virtual void verifyPasswordResetCode(const QString& code, ResetCodeCompletion completion);
    virtual void confirmPasswordReset(const QString& code, const QString& newPassword, AuthDone completion);
};

// The signed-in player's id from the installed auth service, or nullopt when nobody is signed in.
[[nodiscard]] std::optional<QString> signedInUid();

} // namespace platform
