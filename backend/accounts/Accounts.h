#pragma once
// The host's account store: anonymous accounts, e-mail and password accounts (scrypt), linking an
// anonymous account to an e-mail credential (the uid stays), sessions that restore the signed-in
// user at the next launch, and deletion. Kept apart from the documents, so no document read can
// reach a password hash or a token. No password or token is ever logged.

#include "backend/accounts/Crypto.h"
#include "backend/base/Clock.h"
#include "backend/store/Snapshot.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace backend {

struct LeveldbOptions;

// Why a record of the account database cannot be used (empty when it can); a start refuses such a
// record, and a repair drops it.
[[nodiscard]] std::string unreadableAccountRecord(std::string_view key, std::string_view value);

// The longest address a mail path carries, and so the longest an account can have.
inline constexpr size_t kMaxEmailBytes = 254;

// Whether an account may be given `email`: a local part of letters, digits and the standard's atom
// characters (`.+-_'` and the like) and a domain of dotted host-name labels, either in any script;
// nothing a mail program would read as a second address, a comment, a group or a route
// (`,;<>()[]\":%!|`), no leading `-`, no label that starts or ends with `-` or holds `_`, and no
// space, control, separator or invisible character. Sign-ins and reset mails look an address up as
// typed, so that an account made under an earlier check keeps working.
[[nodiscard]] bool validEmailAddress(std::string_view email);

// The authentication service's numeric error codes.
enum AuthError : int {
    AuthOk = 0,
    AuthUserDisabled = 17005,
    AuthOperationNotAllowed = 17006,
    AuthEmailAlreadyInUse = 17007,
    AuthInvalidEmail = 17008,
    AuthWrongPassword = 17009,
    AuthTooManyRequests = 17010,
    AuthUserNotFound = 17011,
    AuthRequiresRecentLogin = 17014,
    AuthProviderAlreadyLinked = 17015,
    AuthNetworkError = 17020,
    AuthWeakPassword = 17026,
    AuthExpiredActionCode = 17029, // a mail link older than an hour
    AuthInvalidActionCode = 17030, // a mail link's token that is unknown or already used
    AuthInternalError = 17999,
};

struct Account {
    std::string uid;
    std::string email; // empty for an anonymous account
    bool anonymous = true;
    bool emailVerified = false;
    bool disabled = false;
};

struct AuthOutcome {
    int error = AuthOk;  // one of AuthError
    std::string message; // for the log and the error's description; never holds a secret
    std::optional<Account> account;
    std::string sessionToken; // set on sign-in; the caller keeps it to restore the session
    [[nodiscard]] bool ok() const { return error == AuthOk; }
};

// How many days a session may go unused before it ends, as the host's options give it.
constexpr int kDefaultSessionIdleDays = 30;
constexpr int kMinSessionIdleDays = 1;
constexpr int kMaxSessionIdleDays = 3650;

class Accounts {
public:
    // Opens the account store in `directory` (created when needed); in memory when it is empty.
    // `clock`, when given, is used from the start, as with setClock: sessions stored before their
    // last use was count as used when first opened.
    [[nodiscard]] static std::unique_ptr<Accounts> open(const std::string& directory, ScryptCost cost,
                                                        std::string* error, const Clock* clock = nullptr);
    // The same with the database's files and write failures as `storage` says.
    [[nodiscard]] static std::unique_ptr<Accounts> open(const std::string& directory, ScryptCost cost,
                                                        std::string* error, const Clock* clock,
                                                        const LeveldbOptions& storage);
    virtual ~Accounts() = default;

    virtual AuthOutcome createAnonymous() = 0;
    virtual AuthOutcome signInWithEmail(const std::string& email, const std::string& password) = 0;
    // The same for a caller whose own address has failed no sign-in lately: past the account's lock,
    // which anyone could cause, such callers together get a few more tries a window (however many
    // addresses they come from), so its owner's right password may still unlock it; a wrong one
    // counts as ever. The reset mail opens a locked account at any time.
    virtual AuthOutcome signInPastLock(const std::string& email, const std::string& password) = 0;
    // The same for a caller its owner has signed in from lately (the host knows where): past the
    // account's lock entirely, so a stranger's guesses elsewhere cannot keep the owner out; the
    // caller bounds such tries itself. A wrong password counts as ever.
    virtual AuthOutcome signInAsOwner(const std::string& email, const std::string& password) = 0;
    // Turns the anonymous account `uid` into an e-mail and password account, keeping the uid.
    virtual AuthOutcome linkEmail(const std::string& uid, const std::string& email,
                                  const std::string& password) = 0;
    // The account of a session token kept from an earlier sign-in, when the session is still valid.
    // A valid session counts as used now; one unused for longer than the idle limit has ended.
    [[nodiscard]] virtual std::optional<Account> resumeSession(const std::string& sessionToken) = 0;
    virtual void endSession(const std::string& sessionToken) = 0;
    [[nodiscard]] virtual std::optional<Account> account(const std::string& uid) const = 0;
    virtual AuthOutcome deleteAccount(const std::string& uid) = 0;

    // Mail: writes a message with a one-time link token into `outboxDirectory` (set by the host). A
    // link works once, within an hour of being sent.
    virtual AuthOutcome sendPasswordReset(const std::string& email) = 0;
    virtual AuthOutcome sendEmailVerification(const std::string& uid) = 0;
    virtual AuthOutcome applyVerificationToken(const std::string& token) = 0;
    // Sets the new password and ends every session of the account.
    virtual AuthOutcome resetPassword(const std::string& token, const std::string& newPassword) = 0;
    // The account a reset token belongs to, without using the token up.
    virtual AuthOutcome checkPasswordResetToken(const std::string& token) = 0;
    virtual void setOutboxDirectory(const std::string& directory) = 0;

    // The clock of the failed sign-in window, the mail links and the sessions' idle time; the system
    // clock until set. Must outlive this object.
    virtual void setClock(const Clock* clock) = 0;
    // A session ends after `limit` without use (kDefaultSessionIdleDays until set). Each use renews
    // it; the time of the last use is written to disk at most once an hour, without a sync and
    // without waiting for it: a session's idle time after a restart counts from at most an hour
    // before its last use, or from an earlier use after a power cut.
    virtual void setSessionIdleLimit(std::chrono::seconds limit) = 0;
    // Runs on the accounts' writer before each of its writes; set before any call. Tests hold a
    // write there.
    virtual void beforeWrite(std::function<void()> hook) = 0;
    // Runs `call` on the accounts' writer ("lx-accounts"), after what was handed to it before: the
    // one thread that makes their writes, each outside the accounts' lock, so that a thread that
    // must not wait (gRPC's) hands it the calls that write. A call made there writes at once; one
    // made elsewhere waits for the writer, its write on disk before it returns.
    virtual void post(std::function<void()> call) = 0;
    // Disables or re-enables an account: a disabled account cannot sign in or resume a session.
    virtual AuthOutcome setDisabled(const std::string& uid, bool disabled) = 0;

    // Every account's uid.
    [[nodiscard]] virtual std::vector<std::string> uids() const = 0;
    // Accounts whose deletion is recorded and whose player may still have documents; a player is
    // removed only for these, never because an account cannot be found.
    [[nodiscard]] virtual std::vector<std::string> deletedUids() const = 0;
    // The player's documents are gone: the deletion need not be remembered. False when that fails.
    virtual bool forgetDeleted(const std::string& uid) = 0;

    // Called after an anonymous account is created (on the accounts' writer), so the host can write
    // its player document: when one returns false the account is removed again and the creation
    // fails. After an account is deleted (on the writer), so the host can remove its documents. After
    // a sign-in or a resumed session (on the caller's thread), so the host can complete a player
    // document that a failure left missing.
    virtual void onCreated(std::function<bool(const std::string& uid)> callback) = 0;
    virtual void onDeleted(std::function<void(const std::string& uid)> callback) = 0;
    virtual void onSignedIn(std::function<void(const std::string& uid)> callback) = 0;
    // Called with a session token's hash once its session has ended (sign-out, password reset,
    // deletion, idle expiry), so that what the session opened can end too. Runs under the accounts'
    // lock: it must not call them.
    virtual void onSessionEnded(std::function<void(const std::string& tokenHash)> callback) = 0;

    // The stored accounts at a moment when no account is being created or deleted, its callbacks
    // included; `alongside` runs at that moment, so the host can take its documents' snapshot with
    // it. nullptr for accounts kept in memory.
    [[nodiscard]] virtual std::unique_ptr<DatabaseSnapshot>
    snapshot(const std::function<void()>& alongside) = 0;
};

} // namespace backend
