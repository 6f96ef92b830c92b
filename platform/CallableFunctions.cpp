/*
 * Logs errors of the callable client's own domain and ignores errors of every other domain.
 */
#include "platform/CallableFunctions.h"

#include "docmodel/Json.h"
#include "platform/Log.h"

namespace platform {

void logCallableError(const CallableError& error, bool withCode) {
    if (error.domain != kFunctionsErrorDomain)
        return;
    if (withCode)
        debugLog(error.code >= 0 && error.code <= 16 ? QString::number(error.code) : QString());
    debugLog(error.message);
    // Null details log an empty line, text details log as they are, and any other value logs as
    // JSON.
    if (error.details.isNull())
        debugLog(QString());
    else if (const std::string* text = error.details.text())
        debugLog(QString::fromStdString(*text));
    else
        debugLog(QString::fromStdString(docs::toJson(error.details)));
}

} // namespace platform
