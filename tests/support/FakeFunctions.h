#pragma once
// A callable-functions client with scripted answers that records every call in order.
//
//   FakeFunctions fn;
//   fn.answer("getTime", docs::Map{{"time3", "2026-03-14T12:00:01.000Z"}}); // every call, until changed
//   fn.fail("updateCountry", FakeFunctions::error(13, "INTERNAL"));
//   fn.respond("getTime", [&](const auto&) { return FakeFunctions::Answer{...}; }); // computed per call
//   ... code under test calls "submitWordThree", which has no script: the call stays pending ...
//   fn.completePending("submitWordThree", docs::Map{{"totalvalue", 12}});
//   QTRY_COMPARE(...);
//
// Every completion runs later through the event loop, never inside invoke(). A scripted answer is
// chosen when the call is made.

#include "platform/CallableFunctions.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace platform {
class MainThreadPoster;
}

namespace lexaro::test {

class FakeFunctions final : public platform::CallableFunctions {
public:
    struct Call {
        QString name;
        std::optional<docs::Value> data; // nullopt: called with no data
    };
    struct Answer {
        docs::Value data;
        std::optional<platform::CallableError> error;
    };
    using Responder = std::function<Answer(const std::optional<docs::Value>& data)>;

    FakeFunctions();
    ~FakeFunctions() override;

    void invoke(const QString& name, const std::optional<docs::Value>& data,
                platform::CallCompletion completion) override;

    // An error of the client's own domain unless another domain is given.
    [[nodiscard]] static platform::CallableError
    error(int code, const QString& message, docs::Value details = {},
          const QString& domain = platform::kFunctionsErrorDomain);

    void answer(const QString& name, docs::Value data);
    void fail(const QString& name, platform::CallableError error);
    void respond(const QString& name, Responder responder);
    // Back to unscripted: later calls stay pending.
    void hold(const QString& name);

    [[nodiscard]] const QList<Call>& calls() const { return calls_; }
    [[nodiscard]] QList<Call> callsTo(const QString& name) const;
    [[nodiscard]] QStringList callNames() const;
    [[nodiscard]] int pendingCount(const QString& name = {}) const;
    // Completes the oldest pending call of `name`; false when there is none.
    bool completePending(const QString& name, docs::Value data);
    bool failPending(const QString& name, platform::CallableError error);

private:
    struct Pending {
        QString name;
        platform::CallCompletion completion;
    };
    void deliver(platform::CallCompletion completion, Answer answer);
    bool finishPending(const QString& name, Answer answer);

    QList<Call> calls_;
    std::map<QString, Responder> scripts_;
    QList<Pending> pending_;
    std::unique_ptr<platform::MainThreadPoster> poster_;
};

} // namespace lexaro::test
