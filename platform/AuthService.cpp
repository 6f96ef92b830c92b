#include "platform/AuthService.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace platform {

namespace {
AuthError notAllowed() {
    return AuthError{17006, QStringLiteral("This operation is not allowed.")};
}
void later(std::function<void()> work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}
} // namespace

void AuthService::applyActionCode(const QString&, AuthDone completion) {
    later([completion] {
        if (completion)
            completion(notAllowed());
    });
}

void AuthService::verifyPasswordResetCode(const QString&, ResetCodeCompletion completion) {
    later([completion] {
        if (completion)
            completion(QString(), notAllowed());
    });
}

void AuthService::confirmPasswordReset(const QString&, const QString&, AuthDone completion) {
    later([completion] {
        if (completion)
            completion(notAllowed());
    });
}

} // namespace platform
