#include "tests/support/FakeFunctions.h"

#include "platform/MainThread.h"

namespace lexaro::test {

FakeFunctions::FakeFunctions() : poster_(std::make_unique<platform::MainThreadPoster>()) {}

FakeFunctions::~FakeFunctions() = default;

platform::CallableError FakeFunctions::error(int code, const QString& message, docs::Value details,
                                             const QString& domain) {
    return platform::CallableError{domain, code, message, std::move(details)};
}

void FakeFunctions::invoke(const QString& name, const std::optional<docs::Value>& data,
                           platform::CallCompletion completion) {
    // The call is recorded before it is dispatched, so calls() also lists held calls.
    calls_.append({name, data});
    auto script = scripts_.find(name);
    if (script == scripts_.end()) {
        pending_.append({name, std::move(completion)});
        return;
    }
    // The responder runs now with the call's data, so a computed answer reflects the state at call
    // time. Only the delivery is deferred.
    deliver(std::move(completion), script->second(data));
}

void FakeFunctions::answer(const QString& name, docs::Value data) {
    respond(name, [data = std::move(data)](const std::optional<docs::Value>&) {
        return Answer{data, std::nullopt};
    });
}

void FakeFunctions::fail(const QString& name, platform::CallableError error) {
    respond(name, [error = std::move(error)](const std::optional<docs::Value>&) {
        return Answer{{}, error};
    });
}

void FakeFunctions::respond(const QString& name, Responder responder) {
    // Replaces any earlier script for the name. Calls already pending stay pending.
    scripts_[name] = std::move(responder);
}

void FakeFunctions::hold(const QString& name) {
    scripts_.erase(name);
}

QList<FakeFunctions::Call> FakeFunctions::callsTo(const QString& name) const {
    QList<Call> out;
    for (const auto& c : calls_)
        if (c.name == name)
            out.append(c);
    return out;
}

QStringList FakeFunctions::callNames() const {
    QStringList out;
    for (const auto& c : calls_)
        out.append(c.name);
    return out;
}

int FakeFunctions::pendingCount(const QString& name) const {
    // An empty name counts every pending call.
    return int(std::count_if(pending_.begin(), pending_.end(),
                             [&](const Pending& p) { return name.isEmpty() || p.name == name; }));
}

bool FakeFunctions::completePending(const QString& name, docs::Value data) {
    return finishPending(name, Answer{std::move(data), std::nullopt});
}

bool FakeFunctions::failPending(const QString& name, platform::CallableError error) {
    return finishPending(name, Answer{{}, std::move(error)});
}

bool FakeFunctions::finishPending(const QString& name, Answer answer) {
    // pending_ keeps call order, so the first match is the oldest call of the name. Its completion
    // is moved out and the entry erased before delivery.
    auto it =
        std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.name == name; });
    if (it == pending_.end())
        return false;
    auto completion = std::move(it->completion);
    pending_.erase(it);
    deliver(std::move(completion), std::move(answer));
    return true;
}

void FakeFunctions::deliver(platform::CallCompletion completion, Answer answer) {
    poster_->post([completion = std::move(completion), answer = std::move(answer)] {
        // An empty completion is skipped, so a call made without one is still recorded and
        // answered with no effect.
        if (completion)
            completion(answer.data, answer.error);
    });
}

} // namespace lexaro::test
