#include "net/server/AccountsService.h"

#include "net/proto/accounts.grpc.pb.h"
#include "net/server/AddressLimits.h"
#include "net/server/Callers.h"
#include "net/server/HashingTurns.h"

#include <algorithm>
#include <cctype>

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

// One hash at a time: 128 MiB each at the built-in cost. The calls waiting for it are bounded, two
// places per address, so a flood fails at once and another address's sign-in waits for few hashes.
constexpr size_t kHashingPlaces = 16;
constexpr size_t kHashingPlacesPerAddress = 2;
const grpc::Status kHashingFull(grpc::StatusCode::RESOURCE_EXHAUSTED,
                                "Too many sign-ins are waiting; try again in a moment.");

class AccountsService final : public pb::Accounts::Service {
public:
    AccountsService(backend::Host& host, const ServerOptions& options)
        : accounts_(host.accounts()),
          anonymous_(host.clock(), options.anonymousSignInsPerWindow, options.anonymousWindow),
          failures_(host.clock(), options.failedSignInsPerWindow, options.failedSignInWindow),
          mailsByAccount_(host.clock(), options.mailsPerAccountPerWindow, options.mailWindow),
          mailsByAddress_(host.clock(), options.mailsPerAddressPerWindow, options.mailWindow) {}

    grpc::Status SignInAnonymously(grpc::ServerContext* context, const pb::Empty*,
                                   pb::AuthReply* reply) override {
        if (!anonymous_.take(peerAddress(context->peer())))
            return answer(reply,
                          failure(backend::AuthTooManyRequests, "Too many new accounts from this address."));
        return answer(reply, accounts_.createAnonymous());
    }

    grpc::Status SignIn(grpc::ServerContext* context, const pb::Credential* request,
                        pb::AuthReply* reply) override {
        const std::string address = peerAddress(context->peer());
        // Counted as failed in the same step as the check, before the hash, so that attempts side
        // by side cannot outrun the limit; given back when it was not a wrong guess.
        const std::optional<int> earlierFailures = failures_.takeCounting(address);
        if (!earlierFailures)
            return answer(
                reply, failure(backend::AuthTooManyRequests, "Too many failed sign-ins. Try again later."));
        const HashingTurn turn(hashing_, address);
        if (!turn.held()) {
            failures_.giveBack(address);
            return kHashingFull;
        }
        // A lock that a stranger's guesses put on the account does not keep out an address that has
        // not guessed wrong itself; it holds for those that have.
        backend::AuthOutcome o = *earlierFailures == 0
                                     ? accounts_.signInPastLock(request->email(), request->password())
                                     : accounts_.signInWithEmail(request->email(), request->password());
        if (o.error != backend::AuthWrongPassword && o.error != backend::AuthUserNotFound)
            failures_.giveBack(address);
        return answer(reply, o);
    }

    grpc::Status Link(grpc::ServerContext* context, const pb::Credential* request,
                      pb::AuthReply* reply) override {
        const HashingTurn turn(hashing_, peerAddress(context->peer()));
        if (!turn.held())
            return kHashingFull;
        return withAccount(context, reply, [&](const backend::Account& account) {
            return accounts_.linkEmail(account.uid, request->email(), request->password());
        });
    }

    grpc::Status Reload(grpc::ServerContext* context, const pb::Empty*, pb::AuthReply* reply) override {
        return withAccount(context, reply, [&](const backend::Account& account) {
            backend::AuthOutcome o;
            o.account = account;
            return o;
        });
    }

    grpc::Status SignOut(grpc::ServerContext* context, const pb::Empty*, pb::AuthReply*) override {
        if (auto token = sessionToken(*context))
            accounts_.endSession(*token);
        return grpc::Status::OK;
    }

    grpc::Status DeleteAccount(grpc::ServerContext* context, const pb::Empty*,
                               pb::AuthReply* reply) override {
        return withAccount(context, reply, [&](const backend::Account& account) {
            return accounts_.deleteAccount(account.uid);
        });
    }

    grpc::Status SendPasswordReset(grpc::ServerContext* context, const pb::EmailRequest* request,
                                   pb::AuthReply* reply) override {
        if (!takeMail(*context, request->email()))
            return answer(reply, tooManyMails());
        return answer(reply, accounts_.sendPasswordReset(request->email()));
    }

    grpc::Status SendEmailVerification(grpc::ServerContext* context, const pb::Empty*,
                                       pb::AuthReply* reply) override {
        return withAccount(context, reply, [&](const backend::Account& account) {
            if (!takeMail(*context, account.email.empty() ? account.uid : account.email))
                return tooManyMails();
            return accounts_.sendEmailVerification(account.uid);
        });
    }

    grpc::Status ApplyVerification(grpc::ServerContext*, const pb::ActionCode* request,
                                   pb::AuthReply* reply) override {
        return answer(reply, accounts_.applyVerificationToken(request->code()));
    }

    grpc::Status ResetPassword(grpc::ServerContext* context, const pb::ActionCode* request,
                               pb::AuthReply* reply) override {
        const HashingTurn turn(hashing_, peerAddress(context->peer()));
        if (!turn.held())
            return kHashingFull;
        return answer(reply, accounts_.resetPassword(request->code(), request->new_password()));
    }

    grpc::Status CheckResetCode(grpc::ServerContext*, const pb::ActionCode* request,
                                pb::AuthReply* reply) override {
        return answer(reply, accounts_.checkPasswordResetToken(request->code()));
    }

private:
    static grpc::Status answer(pb::AuthReply* reply, const backend::AuthOutcome& outcome) {
        fill(reply, outcome);
        return grpc::Status::OK;
    }

    // Counts a mail for its account (by e-mail address, as a reset names it) and the caller's address, when
    // both have room.
    bool takeMail(const grpc::ServerContext& context, const std::string& account) {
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

    template <typename Work>
    grpc::Status withAccount(grpc::ServerContext* context, pb::AuthReply* reply, Work work) {
        const Caller caller = identify(accounts_, *context);
        if (caller.refused)
            return kRefusedSession;
        if (!caller.account)
            return answer(reply, failure(backend::AuthUserNotFound, "No user is signed in."));
        return answer(reply, work(*caller.account));
    }

    backend::Accounts& accounts_;
    AddressLimits anonymous_;
    AddressLimits failures_;
    AddressLimits mailsByAccount_;
    AddressLimits mailsByAddress_;
    HashingTurns hashing_{kHashingPlaces, kHashingPlacesPerAddress};
};

} // namespace

std::unique_ptr<grpc::Service> accountsService(backend::Host& host, const ServerOptions& options) {
    return std::make_unique<AccountsService>(host, options);
}

} // namespace net
