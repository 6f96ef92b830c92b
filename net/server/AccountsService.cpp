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
                                "Too many sign-ins are waiting for the host (" +
                                    std::to_string(kHashingPlaces) + "); try again in a moment.");
const grpc::Status kHashingAddressFull(grpc::StatusCode::RESOURCE_EXHAUSTED,
                                       "Too many sign-ins from this address are waiting (" +
                                           std::to_string(kHashingPlacesPerAddress) +
                                           "); try again in a moment.");
const grpc::Status
    kHashingNetworkFull(grpc::StatusCode::RESOURCE_EXHAUSTED,
                        "Too many sign-ins from this network are waiting; try again in a moment.");
const grpc::Status kHashingStopped(grpc::StatusCode::UNAVAILABLE, "The host is stopping.");
const grpc::Status kGaveUp(grpc::StatusCode::CANCELLED, "The call was cancelled.");

// Where an account's owner has signed in (or started the app) within the last month is known as
// the owner's, the latest four networks of an account, for as many accounts as signed in that
// month up to the bound (about 300 bytes each). Such a network may try the account past its lock,
// as many wrong passwords as lock it for everyone else.
constexpr std::chrono::seconds kKnownNetworkKept = std::chrono::days(30);
constexpr size_t kKnownNetworksPerAccount = 4;
constexpr size_t kKnownAccounts = 200'000;
constexpr int kOwnerFailedSignIns = 10;

// A refusal that names its limit: "Too many <what> (<limit> <per>). Try again later."
backend::AuthOutcome tooMany(const std::string& what, int limit, std::chrono::seconds window) {
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(window).count();
    const std::string per =
        minutes % 60 == 0 ? (minutes == 60 ? "an hour" : "in " + std::to_string(minutes / 60) + " hours")
                          : "in " + std::to_string(minutes) + " minutes";
    return failure(backend::AuthTooManyRequests,
                   "Too many " + what + " (" + std::to_string(limit) + " " + per + "). Try again later.");
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

grpc::ServerUnaryReactor* finished(grpc::CallbackServerContext* context, const grpc::Status& status) {
    auto* reactor = context->DefaultReactor();
    reactor->Finish(status);
    return reactor;
}

// Answers on gRPC's threads what needs no write; the calls that hash a password wait for their turn
// on a hashing thread, which answers them, and the other calls that write are handed to the
// accounts' writer, which answers them once their write is on disk: a queue of hashes or a slow
// disk holds no gRPC thread.
class AccountsService final : public pb::Accounts::CallbackService {
public:
    AccountsService(backend::Host& host, const ServerOptions& options, HashingTurns& hashing)
        : accounts_(host.accounts()),
          anonymous_(host.clock(), options.anonymousSignInsPerWindow, options.anonymousWindow),
          failures_(host.clock(), options.failedSignInsPerWindow, options.failedSignInWindow),
          checksByAddress_(host.clock(), options.passwordChecksPerAddressPerWindow,
                           options.failedSignInWindow),
          checksByAccount_(host.clock(), options.passwordChecksPerAccountPerWindow,
                           options.failedSignInWindow),
          mailsByAccount_(host.clock(), options.mailsPerAccountPerWindow, options.mailWindow),
          mailsByAddress_(host.clock(), options.mailsPerAddressPerWindow, options.mailWindow),
          ownerFailures_(host.clock(), kOwnerFailedSignIns, options.failedSignInWindow),
          known_(host.clock(), kKnownNetworkKept, kKnownNetworksPerAccount, kKnownAccounts),
          hashing_(hashing), trusted_(options.trustedNetworks), anonymousWindow_(options.anonymousWindow),
          checkWindow_(options.failedSignInWindow), mailWindow_(options.mailWindow) {}

    grpc::ServerUnaryReactor* SignInAnonymously(grpc::CallbackServerContext* context, const pb::Empty*,
                                                pb::AuthReply* reply) override {
        if (!anonymous_.take(clientOf(*context)))
            return finished(context, answer(reply, tooMany("new anonymous players from this address",
                                                           anonymous_.limit(), anonymousWindow_)));
        return onWriter(context, [this, reply] { return answer(reply, accounts_.createAnonymous()); });
    }

    grpc::ServerUnaryReactor* SignIn(grpc::CallbackServerContext* context, const pb::Credential* request,
                                     pb::AuthReply* reply) override {
        // Longer than any account's address: answered uncounted, so no such text becomes a key.
        if (request->email().size() > backend::kMaxEmailBytes)
            return finished(context, answer(reply, accounts_.signInWithEmail(request->email(), {})));
        if (auto renewed = renewedSession(*context, request->email()))
            return finished(context, answer(reply, *renewed));
        const std::string address = clientOf(*context);
        const std::string network = networkOf(*context, address);
        // Counted as failed in the same step as the check, before the hash, so that attempts side
        // by side cannot outrun the limit; given back when it was not a wrong guess.
        const std::optional<int> earlierFailures = failures_.takeCounting(address);
        if (!earlierFailures) {
            hashing_.attempted(address, network);
            return finished(context, answer(reply, tooMany("failed sign-ins from this address",
                                                           failures_.limit(), checkWindow_)));
        }
        const std::string account = lowered(request->email());
        std::optional<backend::AuthOutcome> refused = takeCheck(address, account);
        if (refused)
            failures_.giveBack(address);
        // Where its owner has signed in lately, the account's lock does not hold: tries from there
        // are bounded on their own, per account and network, so a stranger's guesses elsewhere
        // cannot keep the owner out.
        const std::string home = peerPrefix(context->peer());
        const std::string fromHome = account + " " + home;
        const bool owner = !refused && known_.known(account, home);
        if (owner && !ownerFailures_.take(fromHome)) {
            failures_.giveBack(address);
            giveBackCheck(address, account);
            refused = tooMany("failed sign-ins to this account from this network", ownerFailures_.limit(),
                              checkWindow_);
        }
        if (refused) {
            hashing_.attempted(address, network);
            return finished(context, answer(reply, *refused));
        }
        // An address that has not guessed wrong itself may try a locked account, within the few
        // tries that all such addresses share.
        const bool pastLock = *earlierFailures == 0;
        return hashInTurn(
            context, reply, {address, network, account},
            [this, request, address, account, home, fromHome, owner, pastLock] {
                backend::AuthOutcome o =
                    owner      ? accounts_.signInAsOwner(request->email(), request->password())
                    : pastLock ? accounts_.signInPastLock(request->email(), request->password())
                               : accounts_.signInWithEmail(request->email(), request->password());
                if (o.error != backend::AuthWrongPassword && o.error != backend::AuthUserNotFound)
                    failures_.giveBack(address);
                if (owner && o.error != backend::AuthWrongPassword)
                    ownerFailures_.giveBack(fromHome);
                // Refused by the account's lock, or no account: no password was checked, so a
                // stranger's refused tries do not use up its owner's sign-ins.
                if (o.error == backend::AuthTooManyRequests || o.error == backend::AuthUserNotFound)
                    giveBackCheck(address, account);
                if (o.ok()) {
                    hashing_.signedIn(account);
                    known_.signedIn(account, home);
                }
                return o;
            },
            [this, address, account, fromHome, owner] {
                failures_.giveBack(address);
                giveBackCheck(address, account);
                if (owner)
                    ownerFailures_.giveBack(fromHome);
            });
    }

    grpc::ServerUnaryReactor* Link(grpc::CallbackServerContext* context, const pb::Credential* request,
                                   pb::AuthReply* reply) override {
        const Caller caller = identify(accounts_, *context);
        if (caller.refused)
            return finished(context, kRefusedSession);
        if (!caller.account)
            return finished(context, answer(reply, noUser()));
        const std::string address = clientOf(*context);
        const std::string network = networkOf(*context, address);
        const std::string& uid = caller.account->uid;
        if (auto refused = takeCheck(address, uid)) {
            hashing_.attempted(address, network);
            return finished(context, answer(reply, *refused));
        }
        return hashInTurn(
            context, reply, {address, network, uid},
            [this, request, uid] { return accounts_.linkEmail(uid, request->email(), request->password()); },
            [this, address, uid] { giveBackCheck(address, uid); });
    }

    grpc::ServerUnaryReactor* Reload(grpc::CallbackServerContext* context, const pb::Empty*,
                                     pb::AuthReply* reply) override {
        return finished(context, withAccount(context, reply, [&](const backend::Account& account) {
                            // The app checks its session so at every start: its owner plays here.
                            if (!account.anonymous)
                                known_.signedIn(lowered(account.email), peerPrefix(context->peer()));
                            backend::AuthOutcome o;
                            o.account = account;
                            return o;
                        }));
    }

    grpc::ServerUnaryReactor* SignOut(grpc::CallbackServerContext* context, const pb::Empty*,
                                      pb::AuthReply*) override {
        const std::optional<std::string> token = sessionToken(*context);
        if (!token)
            return finished(context, grpc::Status::OK);
        return onWriter(context, [this, token] {
            accounts_.endSession(*token);
            return grpc::Status::OK;
        });
    }

    grpc::ServerUnaryReactor* DeleteAccount(grpc::CallbackServerContext* context, const pb::Empty*,
                                            pb::AuthReply* reply) override {
        return onWriter(context, [this, context, reply] {
            return withAccount(context, reply, [&](const backend::Account& account) {
                return accounts_.deleteAccount(account.uid);
            });
        });
    }

    grpc::ServerUnaryReactor* SendPasswordReset(grpc::CallbackServerContext* context,
                                                const pb::EmailRequest* request,
                                                pb::AuthReply* reply) override {
        // Counted only when it could be an account's address, so no longer text becomes a key.
        if (request->email().size() <= backend::kMaxEmailBytes) {
            if (auto refused = takeMail(*context, request->email()))
                return finished(context, answer(reply, *refused));
        }
        return onWriter(context, [this, request, reply] {
            return answer(reply, accounts_.sendPasswordReset(request->email()));
        });
    }

    grpc::ServerUnaryReactor* SendEmailVerification(grpc::CallbackServerContext* context, const pb::Empty*,
                                                    pb::AuthReply* reply) override {
        return onWriter(context, [this, context, reply] {
            return withAccount(context, reply, [&](const backend::Account& account) {
                if (account.anonymous)
                    return accounts_.sendEmailVerification(account.uid);
                if (auto refused = takeMail(*context, account.email))
                    return *refused;
                return accounts_.sendEmailVerification(account.uid);
            });
        });
    }

    grpc::ServerUnaryReactor* ApplyVerification(grpc::CallbackServerContext* context,
                                                const pb::ActionCode* request,
                                                pb::AuthReply* reply) override {
        return onWriter(context, [this, request, reply] {
            return answer(reply, accounts_.applyVerificationToken(request->code()));
        });
    }

    grpc::ServerUnaryReactor* ResetPassword(grpc::CallbackServerContext* context,
                                            const pb::ActionCode* request, pb::AuthReply* reply) override {
        const std::string address = clientOf(*context);
        const std::string network = networkOf(*context, address);
        if (!checksByAddress_.take(address)) {
            hashing_.attempted(address, network);
            return finished(context, answer(reply, tooMany("password checks from this address",
                                                           checksByAddress_.limit(), checkWindow_)));
        }
        return hashInTurn(
            context, reply, {address, network, "reset " + request->code()},
            [this, request] { return accounts_.resetPassword(request->code(), request->new_password()); },
            [this, address] { checksByAddress_.giveBack(address); });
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

    // Hands `call` to the accounts' writer, which answers with what it returns once its writes are
    // on disk.
    grpc::ServerUnaryReactor* onWriter(grpc::CallbackServerContext* context,
                                       std::function<grpc::Status()> call) {
        auto* reactor = context->DefaultReactor();
        accounts_.post([reactor, call = std::move(call)] { reactor->Finish(call()); });
        return reactor;
    }

    // Queues `hash` for the hashing thread, which answers the call with its outcome; a call past the
    // queue's bound is refused at once. `notHashed` runs when the hash did not: refused, given up by
    // its caller while it waited, or the host stopping.
    grpc::ServerUnaryReactor* hashInTurn(grpc::CallbackServerContext* context, pb::AuthReply* reply,
                                         const HashingTurns::Caller& caller,
                                         const std::function<backend::AuthOutcome()>& hash,
                                         const std::function<void()>& notHashed) {
        auto* reactor = context->DefaultReactor();
        const auto entry = hashing_.enter(caller, [context, reactor, reply, hash, notHashed](bool served) {
            if (!served || context->IsCancelled()) {
                notHashed();
                reactor->Finish(served ? kGaveUp : kHashingStopped);
                return;
            }
            reactor->Finish(answer(reply, hash()));
        });
        if (entry != HashingTurns::Entry::Queued) {
            notHashed();
            reactor->Finish(entry == HashingTurns::Entry::Stopped       ? kHashingStopped
                            : entry == HashingTurns::Entry::AddressFull ? kHashingAddressFull
                            : entry == HashingTurns::Entry::NetworkFull ? kHashingNetworkFull
                                                                        : kHashingFull);
        }
        return reactor;
    }

    // Counts a password check for the caller and the account, when both have room; otherwise the
    // refusal that names the limit.
    std::optional<backend::AuthOutcome> takeCheck(const std::string& address, const std::string& account) {
        if (!checksByAddress_.take(address))
            return tooMany("password checks from this address", checksByAddress_.limit(), checkWindow_);
        if (checksByAccount_.take(account))
            return std::nullopt;
        checksByAddress_.giveBack(address);
        return tooMany("sign-ins to this account", checksByAccount_.limit(), checkWindow_);
    }

    void giveBackCheck(const std::string& address, const std::string& account) {
        checksByAddress_.giveBack(address);
        checksByAccount_.giveBack(account);
    }

    // Whom the per-address limits count this call for.
    std::string clientOf(const grpc::ServerContextBase& context) const {
        return limitKeyOf(accounts_, context, trusted_);
    }

    // The network whose addresses share the hashing places with the caller's `address`: a trusted
    // network's client shares them with nobody.
    std::string networkOf(const grpc::ServerContextBase& context, const std::string& address) const {
        return fromTrustedNetwork(context.peer(), trusted_) ? address : peerPrefix(context.peer());
    }

    // A sign-in that carries a valid session of the very account it names: the session, renewed,
    // is its answer, with no hash. The session already is everything the password would open, and
    // the answer tells nothing about the password, so an app that signs in again costs no hash and
    // no try of the account.
    std::optional<backend::AuthOutcome> renewedSession(const grpc::ServerContextBase& context,
                                                       const std::string& email) {
        const Caller caller = identify(accounts_, context);
        if (!caller.account || caller.account->anonymous || lowered(caller.account->email) != lowered(email))
            return std::nullopt;
        known_.signedIn(lowered(email), peerPrefix(context.peer()));
        backend::AuthOutcome o;
        o.account = caller.account;
        o.sessionToken = *caller.token;
        return o;
    }

    // Counts a mail for the caller and the account (by its e-mail address, which the caller has
    // checked), when both have room; otherwise the refusal that names the limit.
    std::optional<backend::AuthOutcome> takeMail(const grpc::ServerContextBase& context,
                                                 const std::string& email) {
        const std::string address = clientOf(context);
        if (!mailsByAddress_.take(address))
            return tooMany("mails asked for from this address", mailsByAddress_.limit(), mailWindow_);
        if (mailsByAccount_.take(lowered(email)))
            return std::nullopt;
        mailsByAddress_.giveBack(address);
        return tooMany("mails to this account", mailsByAccount_.limit(), mailWindow_);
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
    AddressLimits checksByAddress_;
    AddressLimits checksByAccount_;
    AddressLimits mailsByAccount_;
    AddressLimits mailsByAddress_;
    AddressLimits ownerFailures_; // wrong passwords per account and network its owner is known in
    KnownNetworks known_;
    HashingTurns& hashing_;
    const std::vector<std::string> trusted_;
    const std::chrono::seconds anonymousWindow_;
    const std::chrono::seconds checkWindow_;
    const std::chrono::seconds mailWindow_;
};

} // namespace

std::unique_ptr<grpc::Service> accountsService(backend::Host& host, const ServerOptions& options,
                                               HashingTurns& hashing) {
    return std::make_unique<AccountsService>(host, options, hashing);
}

} // namespace net
