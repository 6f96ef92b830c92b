/*
 * Supplies default mail-link handlers that always refuse with 17006, and looks up the signed-in
 * player's id.
 */
#include "platform/AuthService.h"

#include "platform/Services.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace platform {

namespace {
AuthError notAllowed() {
    return AuthError{17006, QStringLiteral("This operation is not allowed.")};
}
// Queues the work on the application object's thread, so each completion runs after the requesting
// call has returned.
void later(std::function<void()> work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}
} // namespace

void AuthService::applyActionCode(const QString&, AuthDone completion) {
    // The completion is moved into the closure, and an empty one is skipped rather than called.
    later([completion = std::move(completion)] {
        if (completion)
            completion(notAllowed());
    });
}

void AuthService::verifyPasswordResetCode(const QString&, ResetCodeCompletion completion) {
    later([completion = std::move(completion)] {
        if (completion)
            completion(QString(), notAllowed());
    });
}

void AuthService::confirmPasswordReset(const QString&, const QString&, AuthDone completion) {
    later([completion = std::move(completion)] {
        if (completion)
            completion(notAllowed());
    });
}

// A missing auth service, no current user and a user with an empty uid all count as nobody signed
// in.
std::optional<QString> signedInUid() {
    auto* auth = services().auth;
    if (!auth)
        return std::nullopt;
    const auto user = auth->currentUser();
    if (!user || user->uid.isEmpty())
        return std::nullopt;
    return user->uid;
}

} // namespace platform
