#pragma once
// An authentication service whose user and outcomes the test sets.
//
//   FakeAuthService auth;
//   auth.setCurrentUser(AuthUser{"u1", "", true, false});      // listeners are told later
//   auth.failWith(FakeAuthService::Op::SignIn, 17009);          // the next sign-ins fail
//   auth.succeedWith(FakeAuthService::Op::SignIn, someUser);    // ...or sign in as this user
//   QCOMPARE(auth.operations(), QStringList{"signIn"});
//
// Without a script every operation succeeds: an anonymous sign-in makes "anon-1", "anon-2", ...;
// an e-mail sign-in makes the user "user-" + e-mail; a link keeps the uid and sets the e-mail;
// sign-out and deletion drop the user. A failing operation changes nothing. Completions and
// listener reports run later through the event loop; an operation's success first updates the
// user, then tells the state listeners, then calls the completion.

#include "platform/AuthService.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class MainThreadPoster;
}

namespace lexaro::test {

class FakeAuthService final : public platform::AuthService {
public:
    enum class Op {
        SignInAnonymously,
        SignIn,
        Link,
        Reload,
        SignOut,
        DeleteUser,
        SendPasswordReset,
        SendEmailVerification
    };
    struct Call {
        QString operation; // "signInAnonymously", "signIn", "link", "reload", "signOut", "deleteUser",
                           // "sendPasswordReset", "sendEmailVerification"
        QString email;
        QString password;
    };

    FakeAuthService();
    ~FakeAuthService() override;

    // Replaces the user; the state listeners are told later when it changed.
    void setCurrentUser(const std::optional<platform::AuthUser>& user);
    void succeedWith(Op op, const platform::AuthUser& user); // sign-ins, link, reload
    void failWith(Op op, int code, const QString& message = {});
    void clearScript(Op op);

    [[nodiscard]] const QList<Call>& calls() const { return calls_; }
    [[nodiscard]] QStringList operations() const;
    [[nodiscard]] int listenerCount() const { return int(listeners_.size()); }

    [[nodiscard]] std::optional<platform::AuthUser> currentUser() const override { return user_; }
    void addStateDidChangeListener(platform::AuthStateListener listener) override;
    void signInAnonymously(platform::AuthCompletion completion) override;
    void signIn(const QString& email, const QString& password, platform::AuthCompletion completion) override;
    void link(const platform::EmailCredential& credential, platform::AuthCompletion completion) override;
    void reload(platform::AuthDone completion) override;
    std::optional<platform::AuthError> signOut() override;
    void deleteUser(platform::AuthDone completion) override;
    void sendPasswordReset(const QString& email, platform::AuthDone completion) override;
    void sendEmailVerification(platform::AuthDone completion) override;

private:
    struct Script {
        std::optional<platform::AuthUser> user;
        std::optional<platform::AuthError> error;
    };
    [[nodiscard]] const Script* script(Op op) const;
    // Later: on success sets the user (when `next` is given), tells the listeners, then completes.
    void finishUser(Op op, std::optional<platform::AuthUser> next, bool dropUser,
                    platform::AuthCompletion completion);
    void finishDone(Op op, bool dropUser, platform::AuthDone completion);
    void apply(const std::optional<platform::AuthUser>& user);

    std::optional<platform::AuthUser> user_;
    std::vector<platform::AuthStateListener> listeners_;
    std::map<Op, Script> scripts_;
    QList<Call> calls_;
    int anonymousCount_ = 0;
    std::unique_ptr<platform::MainThreadPoster> poster_;
};

} // namespace lexaro::test
