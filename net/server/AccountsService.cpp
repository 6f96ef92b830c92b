#include "net/server/AccountsService.h"

#include "net/proto/accounts.grpc.pb.h"
#include "net/server/AddressLimits.h"
#include "net/server/Callers.h"
#include "net/server/HashingTurns.h"

#include <algorithm>
#include <cctype>
#include <functional>

namespace net {

namespace {

namespace pb = lexaro::net;

void fill(pb::AuthReply* reply, const backend::AuthOutcome& outcome) {
    reply->set_error(outcome.error);
    reply->set_message(outcome.message);
    if (outcome.account) {
        auto* a = reply->mutable_account();
        a->set_uid(outcome.account->uid);
        a->set_email(outcome.account->email);
        a->set_anonymous(outcome.account->anonymous);
        a->set_email_verified(outcome.account->emailVerified);
    }
    reply->set_session_token(outcome.sessionToken);
}

backend::AuthOutcome failure(int code, std::string message) {
    backend::AuthOutcome o;
    o.error = code;
    o.message = std::move(message);
    return o;
}

const grpc::Status kHashingFull(grpc::StatusCode::RESOURCE_EXHAUSTED,
                                "Too many sign-ins are waiting; try again in a moment.");
const grpc::Status kHashingStopped(grpc::StatusCode::UNAVAILABLE, "The host is stopping.");
const grpc::Status kGaveUp(grpc::StatusCode::CANCELLED, "The call was cancelled.");

grpc::ServerUnaryReactor* finished(grpc::CallbackServerContext* context, const grpc::Status& status) {
    auto* reactor = context->DefaultReactor();
    reactor->Finish(status);
    return reactor;
}

// Answers on gRPC's threads, except the calls that hash a password: those wait for their turn on the
// hashing thread, which answers them, so a queue of hashes holds no gRPC thread.
class AccountsService final : public pb::Accounts::CallbackService {
public:
    AccountsService(backend::Host& host, const ServerOptions& options, HashingTurns& hashing)
        : accounts_(host.accounts()),
          anonymous_(host.clock(), options.anonymousSignInsPerWindow, options.anonymousWindow),
          failures_(host.clock(), options.failedSignInsPerWindow, options.failedSignInWindow),
          mailsByAccount_(host.clock(), options.mailsPerAccountPerWindow, options.mailWindow),
          mailsByAddress_(host.clock(), options.mailsPerAddressPerWindow, options.mailWindow),
          hashing_(hashing) {}

    grpc::ServerUnaryReactor* SignInAnonymously(grpc::CallbackServerContext* context, const pb::Empty*,
                                                pb::AuthReply* reply) override {
        if (!anonymous_.take(peerAddress(context->peer())))
            return finished(context, answer(reply, failure(backend::AuthTooManyRequests,
                                                           "Too many new accounts from this address.")));
        return finished(context, answer(reply, accounts_.createAnonymous()));
    }

    grpc::ServerUnaryReactor* SignIn(grpc::CallbackServerContext* context, const pb::Credential* request,
                                     pb::AuthReply* reply) override {
        const std::string address = peerAddress(context->peer());
        // Counted as failed in the same step as the check, before the hash, so that attempts side
        // by side cannot outrun the limit; given back when it was not a wrong guess.
        const std::optional<int> earlierFailures = failures_.takeCounting(address);
        if (!earlierFailures)
            return finished(context, answer(reply, failure(backend::AuthTooManyRequests,
                                                           "Too many failed sign-ins. Try again later.")));
        // A lock that a stranger's guesses put on the account does not keep out an address that has
        // not guessed wrong itself; it holds for those that have.
        const bool pastLock = *earlierFailures == 0;
        return hashInTurn(
            context, reply, address,
            [this, request, address, pastLock] {
                backend::AuthOutcome o =
                    pastLock ? accounts_.signInPastLock(request->email(), request->password())
                             : accounts_.signInWithEmail(request->email(), request->password());
                if (o.error != backend::AuthWrongPassword && o.error != backend::AuthUserNotFound)
                    failures_.giveBack(address);
                return o;
            },
            [this, address] { failures_.giveBack(address); });
    }

    grpc::ServerUnaryReactor* Link(grpc::CallbackServerContext* context, const pb::Credential* request,
                                   pb::AuthReply* reply) override {
        const Caller caller = identify(accounts_, *context);
        if (caller.refused)
            return finished(context, kRefusedSession);
        if (!caller.account)
            return finished(context, answer(reply, noUser()));
        return hashInTurn(context, reply, peerAddress(context->peer()),
                          [this, request, uid = caller.account->uid] {
                              return accounts_.linkEmail(uid, request->email(), request->password());
                          });
    }

    grpc::ServerUnaryReactor* Reload(grpc::CallbackServerContext* context, const pb::Empty*,
                                     pb::AuthReply* reply) override {
        return finished(context, withAccount(context, reply, [&](const backend::Account& account) {
                            backend::AuthOutcome o;
                            o.account = account;
                            return o;
                        }));
    }

    grpc::ServerUnaryReactor* SignOut(grpc::CallbackServerContext* context, const pb::Empty*,
                                      pb::AuthReply*) override {
        if (auto token = sessionToken(*context))
            accounts_.endSession(*token);
        return finished(context, grpc::Status::OK);
    }

    grpc::ServerUnaryReactor* DeleteAccount(grpc::CallbackServerContext* context, const pb::Empty*,
                                            pb::AuthReply* reply) override {
        return finished(context, withAccount(context, reply, [&](const backend::Account& account) {
                            return accounts_.deleteAccount(account.uid);
                        }));
    }

    grpc::ServerUnaryReactor* SendPasswordReset(grpc::CallbackServerContext* context,
                                                const pb::EmailRequest* request,
                                                pb::AuthReply* reply) override {
        if (!takeMail(*context, request->email()))
            return finished(context, answer(reply, tooManyMails()));
        return finished(context, answer(reply, accounts_.sendPasswordReset(request->email())));
    }

    grpc::ServerUnaryReactor* SendEmailVerification(grpc::CallbackServerContext* context, const pb::Empty*,
                                                    pb::AuthReply* reply) override {
        return finished(context, withAccount(context, reply, [&](const backend::Account& account) {
                            if (!takeMail(*context, account.email.empty() ? account.uid : account.email))
                                return tooManyMails();
                            return accounts_.sendEmailVerification(account.uid);
                        }));
    }

    grpc::ServerUnaryReactor* ApplyVerification(grpc::CallbackServerContext* context,
                                                const pb::ActionCode* request,
                                                pb::AuthReply* reply) override {
        return finished(context, answer(reply, accounts_.applyVerificationToken(request->code())));
    }

    grpc::ServerUnaryReactor* ResetPassword(grpc::CallbackServerContext* context,
                                            const pb::ActionCode* request, pb::AuthReply* reply) override {
        return hashInTurn(context, reply, peerAddress(context->peer()), [this, request] {
            return accounts_.resetPassword(request->code(), request->new_password());
        });
    }

    grpc::ServerUnaryReactor* CheckResetCode(grpc::CallbackServerContext* context,
                                             const pb::ActionCode* request, pb::AuthReply* reply) override {
        return finished(context, answer(reply, accounts_.checkPasswordResetToken(request->code())));
    }

private:
    static grpc::Status answer(pb::AuthReply* reply, const backend::AuthOutcome& outcome) {
        fill(reply, outcome);
        return grpc::Status::OK;
    }

    // Queues `hash` for the hashing thread, which answers the call with its outcome; a call past the
    // queue's bound is refused at once. `notHashed` runs when the hash did not: refused, given up by
    // its caller while it waited, or the host stopping.
    grpc::ServerUnaryReactor* hashInTurn(
        grpc::CallbackServerContext* context, pb::AuthReply* reply, const std::string& address,
        const std::function<backend::AuthOutcome()>& hash, const std::function<void()>& notHashed = [] {}) {
        auto* reactor = context->DefaultReactor();
        const bool queued = hashing_.enter(address, [context, reactor, reply, hash, notHashed](bool served) {
            if (!served || context->IsCancelled()) {
                notHashed();
                reactor->Finish(served ? kGaveUp : kHashingStopped);
                return;
            }
            reactor->Finish(answer(reply, hash()));
        });
        if (!queued) {
            notHashed();
            reactor->Finish(kHashingFull);
        }
        return reactor;
    }

    // Counts a mail for its account (by e-mail address, as a reset names it) and the caller's address, when
    // both have room.
    bool takeMail(const grpc::ServerContextBase& context, const std::string& account) {
        const std::string address = peerAddress(context.peer());
        if (!mailsByAddress_.take(address))
            return false;
        std::string key = account;
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
        if (mailsByAccount_.take(key))
            return true;
        mailsByAddress_.giveBack(address);
        return false;
    }

    static backend::AuthOutcome tooManyMails() {
        return failure(backend::AuthTooManyRequests, "Too many mails were asked for. Try again later.");
    }

    static backend::AuthOutcome noUser() {
        return failure(backend::AuthUserNotFound, "No user is signed in.");
    }

    template <typename Work>
    grpc::Status withAccount(grpc::CallbackServerContext* context, pb::AuthReply* reply, Work work) {
        const Caller caller = identify(accounts_, *context);
        if (caller.refused)
            return kRefusedSession;
        if (!caller.account)
            return answer(reply, noUser());
        return answer(reply, work(*caller.account));
    }

    backend::Accounts& accounts_;
    AddressLimits anonymous_;
    AddressLimits failures_;
    AddressLimits mailsByAccount_;
    AddressLimits mailsByAddress_;
    HashingTurns& hashing_;
};

} // namespace

std::unique_ptr<grpc::Service> accountsService(backend::Host& host, const ServerOptions& options,
                                               HashingTurns& hashing) {
    return std::make_unique<AccountsService>(host, options, hashing);
}

} // namespace net
