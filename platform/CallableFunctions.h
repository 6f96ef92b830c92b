#pragma once
// Server-side callable functions as the app sees them: a callable by name, invoked with a map,
// an empty list or no data; the completion runs later on the main thread with the result data or
// an error. The caller's identity travels with the call from AuthService, never in the payload.

#include "docmodel/Value.h"

#include <QString>
#include <functional>
#include <optional>

namespace platform {

// The error domain of our callable client; errors of other domains (transport) exist too.
inline const QString kFunctionsErrorDomain = QStringLiteral("LexaroFunctionsErrorDomain");

struct CallableError {
    QString domain;
    int code = 0; // canonical codes 0-16, as gRPC numbers them
    QString message;
    docs::Value details; // null when the server sent none
};

using CallCompletion =
    std::function<void(const docs::Value& data, const std::optional<CallableError>& error)>;

class CallableFunctions {
public:
    class Callable {
    public:
        Callable(CallableFunctions* client, QString name) : client_(client), name_(std::move(name)) {}
        void call(const docs::Value& data, CallCompletion completion) const {
            client_->invoke(name_, data, std::move(completion));
        }
        void call(CallCompletion completion) const {
            client_->invoke(name_, std::nullopt, std::move(completion));
        }

    private:
        CallableFunctions* client_;
        QString name_;
    };

    virtual ~CallableFunctions() = default;
    [[nodiscard]] Callable callable(const QString& name) { return Callable(this, name); }
    virtual void invoke(const QString& name, const std::optional<docs::Value>& data,
                        CallCompletion completion) = 0;
};

// Logs a callable error of our own domain: optionally its code line, then message and details.
void logCallableError(const CallableError& error, bool withCode);

} // namespace platform
