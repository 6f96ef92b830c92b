#include "backend/accounts/Accounts.h"

#include "backend/accounts/Crypto.h"
#include "backend/base/Log.h"
#include "backend/functions/Payload.h"
#include "backend/store/Leveldb.h"
#include "backend/store/Snapshot.h"
#include "backend/store/StoreEscape.h"
#include "docmodel/Json.h"

#include <leveldb/db.h>
#include <leveldb/write_batch.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace backend {
namespace {

constexpr size_t uidLength = 28;
constexpr size_t tokenBytes = 32;
constexpr size_t minPasswordLength = 6;
constexpr size_t maxFailedSignIns = 10;
// Past the lock, callers whose address has not failed lately share these few more tries of the
// account within the window, whatever their number: its owner's right password unlocks it.
constexpr size_t pastLockSignIns = 3;
constexpr auto failedSignInWindow = std::chrono::minutes(15);
constexpr auto mailLinkLifetime = std::chrono::hours(1);
// A session's use is written at most this often: a call in between changes nothing on disk.
constexpr auto sessionUseWriteInterval = std::chrono::hours(1);

constexpr std::string_view accountPrefix = "account/";
constexpr std::string_view sessionPrefix = "session/";
constexpr std::string_view mailPrefix = "mail/";
constexpr std::string_view signInPrefix = "signin/"; // an account's failed sign-ins in the window
// A deleted account, until its player's documents are removed too.
constexpr std::string_view deletedPrefix = "deleted/";

constexpr std::string_view resetMode = "resetPassword";
constexpr std::string_view verifyMode = "verifyEmail";

struct Record {
    Account account;
    std::string passwordHash; // empty for an anonymous account
};

// A one-time token sent by mail; kept under the hash of the token.
struct MailToken {
    std::string mode;
    std::string uid;
    std::string email;
    int64_t sentSeconds = 0; // when the mail was written; a record without it counts as expired
};

// A signed-in session, kept under the hash of its token.
struct Session {
    std::string uid;
    TimePoint lastUse;  // the latest use in this process
    TimePoint savedUse; // the use written on disk; the idle time after a restart counts from it
};

int64_t epochSeconds(TimePoint t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

std::string encodeSession(const std::string& uid, TimePoint used) {
    return docs::toJson(docs::Map{{"uid", uid}, {"used", epochSeconds(used)}});
}

std::string lower(std::string_view text) {
    return payload::lowerAscii(text);
}

size_t characterCount(std::string_view utf8) {
    size_t n = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) != 0x80)
            ++n;
    }
    return n;
}

AuthOutcome failure(int code) {
    AuthOutcome out;
    out.error = code;
    switch (code) {
    case AuthInvalidEmail:
        out.message = "The e-mail address is malformed.";
        break;
    case AuthWeakPassword:
        out.message = "The password must be at least 6 characters long.";
        break;
    case AuthEmailAlreadyInUse:
        out.message = "The e-mail address is already used by another account.";
        break;
    case AuthUserNotFound:
        out.message = "There is no account for this identifier; it may have been deleted.";
        break;
    case AuthWrongPassword:
        out.message = "The password is wrong.";
        break;
    case AuthUserDisabled:
        out.message = "This account has been disabled.";
        break;
    case AuthTooManyRequests:
        out.message = "Too many failed sign-in attempts. Try again later.";
        break;
    case AuthProviderAlreadyLinked:
        out.message = "This account already has an e-mail and password.";
        break;
    case AuthOperationNotAllowed:
        out.message = "This account has no e-mail address.";
        break;
    case AuthInvalidActionCode:
        out.message = "The link is invalid or has already been used.";
        break;
    case AuthExpiredActionCode:
        out.message = "The link has expired.";
        break;
    default:
        out.message = "The account store failed.";
        break;
    }
    return out;
}

AuthOutcome success(const Account& account, std::string sessionToken = {}) {
    AuthOutcome out;
    out.account = account;
    out.sessionToken = std::move(sessionToken);
    return out;
}

std::string encodeRecord(const Record& r) {
    return docs::toJson(docs::Map{{"email", r.account.email},
                                  {"anonymous", r.account.anonymous},
                                  {"emailVerified", r.account.emailVerified},
                                  {"disabled", r.account.disabled},
                                  {"password", r.passwordHash}});
}

std::string encodeMailToken(const MailToken& t) {
    return docs::toJson(
        docs::Map{{"mode", t.mode}, {"uid", t.uid}, {"email", t.email}, {"sent", t.sentSeconds}});
}

std::optional<docs::Map> decodeMap(std::string_view json) {
    auto value = docs::fromJson(json);
    if (!value || !value->map())
        return std::nullopt;
    return std::move(*value->map());
}

// How a record is named in a message: session and mail keys hold token hashes, so only their kind.
std::string shownKey(std::string_view key) {
    return key.starts_with(sessionPrefix) ? "a session record"
           : key.starts_with(mailPrefix)  ? "a mail token record"
                                          : "\"" + escapeForLog(key) + "\"";
}

bool usableRecord(std::string_view key, const docs::Map& map) {
    if (key.starts_with(accountPrefix)) {
        const bool anonymous = docs::boolOr(map, "anonymous", true);
        return key.size() > accountPrefix.size() && (anonymous || !docs::textOr(map, "email").empty());
    }
    if (key.starts_with(sessionPrefix) || key.starts_with(mailPrefix))
        return !docs::textOr(map, "uid").empty();
    if (key.starts_with(signInPrefix))
        return docs::listAt(map, "times") != nullptr;
    return key.starts_with(deletedPrefix) && key.size() > deletedPrefix.size();
}

class AccountsImpl final : public Accounts {
public:
    AccountsImpl(std::unique_ptr<leveldb::DB> db, ScryptCost cost) : db_(std::move(db)), cost_(cost) {}

    [[nodiscard]] bool load(std::string* error);
    [[nodiscard]] bool keepSyncCount(const std::string& directory, std::string* error) {
        return synced_.open(db_.get(), directory, error);
    }

    AuthOutcome createAnonymous() override;
    AuthOutcome signInWithEmail(const std::string& email, const std::string& password) override;
    AuthOutcome signInPastLock(const std::string& email, const std::string& password) override;
    AuthOutcome signInAsOwner(const std::string& email, const std::string& password) override;
    AuthOutcome linkEmail(const std::string& uid, const std::string& email,
                          const std::string& password) override;
    std::optional<Account> resumeSession(const std::string& sessionToken) override;
    void endSession(const std::string& sessionToken) override;
    std::optional<Account> account(const std::string& uid) const override;
    AuthOutcome deleteAccount(const std::string& uid) override;
    AuthOutcome sendPasswordReset(const std::string& email) override;
    AuthOutcome sendEmailVerification(const std::string& uid) override;
    AuthOutcome applyVerificationToken(const std::string& token) override;
    AuthOutcome resetPassword(const std::string& token, const std::string& newPassword) override;
    AuthOutcome checkPasswordResetToken(const std::string& token) override;
    void setOutboxDirectory(const std::string& directory) override;
    void setClock(const Clock* clock) override { clock_ = clock ? clock : &systemClock_; }
    void beforeBookkeepingWrite(std::function<void()> hook) override { beforeBookkeeping_ = std::move(hook); }
    void setSessionIdleLimit(std::chrono::seconds limit) override {
        std::lock_guard lock(mutex_);
        sessionIdleLimit_ = limit;
    }
    AuthOutcome setDisabled(const std::string& uid, bool disabled) override;
    std::vector<std::string> uids() const override;
    std::vector<std::string> deletedUids() const override;
    bool forgetDeleted(const std::string& uid) override;
    void onCreated(std::function<bool(const std::string& uid)> callback) override;
    void onDeleted(std::function<void(const std::string& uid)> callback) override;
    void onSignedIn(std::function<void(const std::string& uid)> callback) override;
    void onSessionEnded(std::function<void(const std::string& tokenHash)> callback) override;
    std::unique_ptr<DatabaseSnapshot> snapshot(const std::function<void()>& alongside) override {
        std::unique_lock changes(pairing_);
        alongside();
        return db_ ? std::make_unique<DatabaseSnapshot>(*db_) : nullptr;
    }

private:
    // Every write of an account is acknowledged as done: it is on disk first.
    [[nodiscard]] bool persist(leveldb::WriteBatch& batch) { return !db_ || synced_.write(batch).ok(); }
    // A write of a session's use or of failed sign-ins, made outside mutex_.
    [[nodiscard]] bool persistBookkeeping(leveldb::WriteBatch& batch) {
        if (beforeBookkeeping_)
            beforeBookkeeping_();
        return persist(batch);
    }
    // Writes the session's use at `used` unless it has ended; on failure, its saved use goes back.
    void saveSessionUse(const std::string& hash, const std::string& uid, TimePoint used,
                        TimePoint savedBefore);
    [[nodiscard]] Record* findLocked(const std::string& uid) {
        auto it = accounts_.find(uid);
        return it == accounts_.end() ? nullptr : &it->second;
    }
    [[nodiscard]] Record* findByEmailLocked(std::string_view email) {
        auto it = uidByEmail_.find(lower(email));
        return it == uidByEmail_.end() ? nullptr : findLocked(it->second);
    }
    // The account's failed sign-ins within the window.
    [[nodiscard]] size_t failedInWindowLocked(const std::string& uid);
    // Stores the account's failed sign-ins as they stand, so that the window survives a restart;
    // writes of one account go in the order of what they hold.
    [[nodiscard]] bool saveFailures(const std::string& uid) {
        std::lock_guard writes(failureWrites_);
        docs::List times;
        {
            std::lock_guard lock(mutex_);
            if (auto it = failedSignIns_.find(uid); it != failedSignIns_.end())
                for (TimePoint t : it->second)
                    times.push_back(docs::Value(
                        int64_t(std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch())
                                    .count())));
        }
        leveldb::WriteBatch batch;
        if (times.empty()) // a right password came meanwhile
            batch.Delete(std::string(signInPrefix) + uid);
        else
            batch.Put(std::string(signInPrefix) + uid, docs::toJson(docs::Map{{"times", std::move(times)}}));
        return persistBookkeeping(batch);
    }
    // How far past the account's lock a sign-in may go.
    enum class PastLock { No, SharedTries, Owner };
    // signInWithEmail without its notification.
    AuthOutcome checkPassword(const std::string& email, const std::string& password,
                              PastLock pastLock = PastLock::No);
    // A new session for `uid`: the token for the caller, only its hash kept.
    std::optional<std::string> openSessionLocked(const std::string& uid, leveldb::WriteBatch& batch);
    // Uses up a mail token and, when there is an update, stores the account's new record in the same write.
    AuthOutcome useTokenLocked(const std::string& hash, Record* record, std::optional<Record> updated,
                               int errorWithoutUpdate, leveldb::WriteBatch batch = {});
    // The mail token of `hash` when it is of `mode`; the error says whether it is unknown or expired.
    const MailToken* liveTokenLocked(const std::string& hash, std::string_view mode, int* error) const;
    // Writes the account's new record (with whatever `batch` holds) to disk, then in memory.
    [[nodiscard]] bool saveLocked(Record& slot, Record updated, leveldb::WriteBatch& batch);
    AuthOutcome sendMail(const std::string& mode, const Record& record, const std::string& subject,
                         const std::string& intro, const std::string& outro);

    std::unique_ptr<leveldb::DB> db_;
    SyncedWrites synced_;
    const ScryptCost cost_;
    SystemClock systemClock_;
    std::atomic<const Clock*> clock_{&systemClock_};

    mutable std::mutex mutex_;
    // Orders the writes of sessions made outside mutex_ with the removals of sessions: taken
    // before mutex_ by whatever removes a session, so that a late write of its use cannot bring it
    // back on disk.
    std::mutex sessionWrites_;
    std::mutex failureWrites_; // orders the writes of failed sign-ins
    std::function<void()> beforeBookkeeping_;
    // Held shared from an account's creation or deletion to the end of its callbacks, which write
    // its player document: a snapshot sees both or neither.
    std::shared_mutex pairing_;
    std::unordered_map<std::string, Record> accounts_;
    std::unordered_map<std::string, std::string> uidByEmail_; // lower-cased e-mail -> uid
    std::unordered_map<std::string, Session> sessions_;       // token hash -> session
    std::chrono::seconds sessionIdleLimit_ = std::chrono::days(kDefaultSessionIdleDays);
    std::unordered_map<std::string, MailToken> mailTokens_; // token hash -> token
    std::unordered_map<std::string, std::deque<TimePoint>> failedSignIns_;
    std::set<std::string> deletedUids_;
    std::string outbox_;
    // Runs the callbacks of `list` (taken under the lock) outside the lock.
    template <class Callback> bool notify(const std::vector<Callback>& list, const std::string& uid) {
        std::vector<Callback> callbacks;
        {
            std::lock_guard lock(mutex_);
            callbacks = list;
        }
        bool ok = true;
        for (const auto& callback : callbacks) {
            if constexpr (std::is_same_v<decltype(callback(uid)), bool>)
                ok = callback(uid) && ok;
            else
                callback(uid);
        }
        return ok;
    }

    std::vector<std::function<bool(const std::string&)>> created_;
    std::vector<std::function<void(const std::string&)>> deleted_;
    std::vector<std::function<void(const std::string&)>> signedIn_;
    std::vector<std::function<void(const std::string&)>> sessionEnded_; // called under mutex_

    void endSessionLocked(std::unordered_map<std::string, Session>::iterator it) {
        const std::string hash = it->first;
        sessions_.erase(it);
        for (const auto& callback : sessionEnded_)
            callback(hash);
    }
};

bool AccountsImpl::load(std::string* error) {
    const TimePoint now = clock_.load()->now();
    leveldb::WriteBatch upgraded; // sessions stored before their use was: used now
    bool upgrading = false;
    std::unique_ptr<leveldb::Iterator> it(db_->NewIterator(verifiedRead()));
    for (it->SeekToFirst(); it->Valid(); it->Next()) {
        std::string_view key(it->key().data(), it->key().size());
        const std::string_view value(it->value().data(), it->value().size());
        if (key == kSyncedCountKey)
            continue;
        // An account skipped here would read as deleted, and its player with it: refuse instead.
        if (std::string why = unreadableAccountRecord(key, value); !why.empty()) {
            if (error)
                *error = why;
            return false;
        }
        const docs::Map map = *decodeMap(value);
        if (key.starts_with(accountPrefix)) {
            Record r;
            r.account.uid = std::string(key.substr(accountPrefix.size()));
            r.account.email = docs::textOr(map, "email");
            r.account.anonymous = docs::boolOr(map, "anonymous", true);
            r.account.emailVerified = docs::boolOr(map, "emailVerified");
            r.account.disabled = docs::boolOr(map, "disabled");
            r.passwordHash = docs::textOr(map, "password");
            if (!r.account.anonymous)
                uidByEmail_[lower(r.account.email)] = r.account.uid;
            accounts_[r.account.uid] = std::move(r);
        } else if (key.starts_with(sessionPrefix)) {
            std::string uid = docs::textOr(map, "uid");
            TimePoint used = now;
            if (const docs::Value* v = docs::find(map, "used"); v && v->integer())
                used = TimePoint(std::chrono::seconds(*v->integer()));
            else {
                upgraded.Put(leveldb::Slice(key.data(), key.size()), encodeSession(uid, now));
                upgrading = true;
            }
            sessions_[std::string(key.substr(sessionPrefix.size()))] = Session{std::move(uid), used, used};
        } else if (key.starts_with(signInPrefix)) {
            auto& failures = failedSignIns_[std::string(key.substr(signInPrefix.size()))];
            for (const docs::Value& time : *docs::listAt(map, "times")) {
                if (const int64_t* micros = time.integer())
                    failures.push_back(TimePoint(std::chrono::microseconds(*micros)));
            }
        } else if (key.starts_with(mailPrefix)) {
            mailTokens_[std::string(key.substr(mailPrefix.size()))] =
                MailToken{docs::textOr(map, "mode"), docs::textOr(map, "uid"), docs::textOr(map, "email"),
                          docs::integerOr(map, "sent")};
        } else {
            deletedUids_.insert(std::string(key.substr(deletedPrefix.size())));
        }
    }
    if (!it->status().ok()) {
        if (error)
            *error = it->status().ToString();
        return false;
    }
    if (upgrading && !persist(upgraded))
        Log().warning(LogTopic::Store, "accounts: could not write when older sessions were last used");
    return true;
}

size_t AccountsImpl::failedInWindowLocked(const std::string& uid) {
    auto it = failedSignIns_.find(uid);
    if (it == failedSignIns_.end())
        return 0;
    const TimePoint windowStart = clock_.load()->now() - failedSignInWindow;
    auto& times = it->second;
    while (!times.empty() && times.front() <= windowStart)
        times.pop_front();
    if (times.empty()) {
        failedSignIns_.erase(it);
        return 0;
    }
    return times.size();
}

std::optional<std::string> AccountsImpl::openSessionLocked(const std::string& uid,
                                                           leveldb::WriteBatch& batch) {
    auto bytes = crypto::randomBytes(tokenBytes);
    if (!bytes)
        return std::nullopt;
    std::string token = crypto::base64Url(*bytes);
    std::string hash = crypto::sha256Hex(token);
    const TimePoint now = clock_.load()->now();
    sessions_[hash] = Session{uid, now, now};
    batch.Put(std::string(sessionPrefix) + hash, encodeSession(uid, now));
    return token;
}

AuthOutcome AccountsImpl::createAnonymous() {
    std::shared_lock changes(pairing_);
    Record record;
    std::string token;
    {
        std::lock_guard lock(mutex_);
        do {
            auto uid = crypto::randomAlphanumeric(uidLength);
            if (!uid)
                return failure(AuthInternalError);
            record.account.uid = std::move(*uid);
        } while (accounts_.count(record.account.uid));
        leveldb::WriteBatch batch;
        batch.Put(std::string(accountPrefix) + record.account.uid, encodeRecord(record));
        auto opened = openSessionLocked(record.account.uid, batch);
        if (!opened || !persist(batch)) {
            if (opened)
                sessions_.erase(crypto::sha256Hex(*opened));
            return failure(AuthInternalError);
        }
        token = std::move(*opened);
        accounts_[record.account.uid] = record;
    }
    if (!notify(created_, record.account.uid)) {
        // Without its player document the account could never play: take it back.
        std::lock_guard lock(mutex_);
        leveldb::WriteBatch batch;
        batch.Delete(std::string(accountPrefix) + record.account.uid);
        batch.Delete(std::string(sessionPrefix) + crypto::sha256Hex(token));
        if (persist(batch)) {
            accounts_.erase(record.account.uid);
            sessions_.erase(crypto::sha256Hex(token));
        }
        return failure(AuthInternalError);
    }
    return success(record.account, std::move(token));
}

AuthOutcome AccountsImpl::signInWithEmail(const std::string& email, const std::string& password) {
    AuthOutcome out = checkPassword(email, password);
    if (out.ok())
        notify(signedIn_, out.account->uid);
    return out;
}

AuthOutcome AccountsImpl::signInPastLock(const std::string& email, const std::string& password) {
    AuthOutcome out = checkPassword(email, password, PastLock::SharedTries);
    if (out.ok())
        notify(signedIn_, out.account->uid);
    return out;
}

AuthOutcome AccountsImpl::signInAsOwner(const std::string& email, const std::string& password) {
    AuthOutcome out = checkPassword(email, password, PastLock::Owner);
    if (out.ok())
        notify(signedIn_, out.account->uid);
    return out;
}

AuthOutcome AccountsImpl::checkPassword(const std::string& email, const std::string& password,
                                        PastLock pastLock) {
    if (!validEmailAddress(email))
        return failure(AuthInvalidEmail);
    std::string uid, hash;
    const TimePoint attempt = clock_.load()->now();
    {
        std::lock_guard lock(mutex_);
        Record* r = findByEmailLocked(email);
        if (!r)
            return failure(AuthUserNotFound);
        uid = r->account.uid;
        if (const size_t failed = failedInWindowLocked(uid);
            pastLock != PastLock::Owner && failed >= maxFailedSignIns &&
            (pastLock == PastLock::No || failed >= maxFailedSignIns + pastLockSignIns)) {
            AuthOutcome locked = failure(AuthTooManyRequests);
            locked.message = "This account is locked after too many failed sign-ins (" +
                             std::to_string(maxFailedSignIns) +
                             " in 15 minutes). Try again later, or reset the password by mail.";
            return locked;
        }
        hash = r->passwordHash;
        // The attempt is recorded as failed, in the same step as the check, until the password
        // proves right: attempts running side by side cannot outrun the limit.
        failedSignIns_[uid].push_back(attempt);
    }
    if (!saveFailures(uid)) {
        std::lock_guard lock(mutex_);
        auto& failures = failedSignIns_[uid];
        if (auto it = std::find(failures.begin(), failures.end(), attempt); it != failures.end())
            failures.erase(it);
        return failure(AuthInternalError);
    }
    // The slow hash runs outside the lock, so other accounts are not held up.
    const bool matches = crypto::verifyPassword(password, hash);

    std::lock_guard lock(mutex_);
    Record* r = findLocked(uid);
    if (!r || r->passwordHash != hash)
        return failure(r ? AuthWrongPassword : AuthUserNotFound);
    if (!matches)
        return failure(AuthWrongPassword);
    failedSignIns_.erase(uid);
    leveldb::WriteBatch batch;
    batch.Delete(std::string(signInPrefix) + uid);
    if (r->account.disabled)
        return persist(batch) ? failure(AuthUserDisabled) : failure(AuthInternalError);
    auto token = openSessionLocked(uid, batch);
    if (!token || !persist(batch)) {
        if (token)
            sessions_.erase(crypto::sha256Hex(*token));
        return failure(AuthInternalError);
    }
    return success(r->account, std::move(*token));
}

AuthOutcome AccountsImpl::linkEmail(const std::string& uid, const std::string& email,
                                    const std::string& password) {
    if (!validEmailAddress(email))
        return failure(AuthInvalidEmail);
    if (characterCount(password) < minPasswordLength)
        return failure(AuthWeakPassword);
    auto check = [&](Record* r) -> int {
        if (!r)
            return AuthUserNotFound;
        if (!r->account.anonymous)
            return AuthProviderAlreadyLinked;
        if (r->account.disabled)
            return AuthUserDisabled;
        if (findByEmailLocked(email))
            return AuthEmailAlreadyInUse;
        return AuthOk;
    };
    {
        std::lock_guard lock(mutex_);
        if (int error = check(findLocked(uid)))
            return failure(error);
    }
    auto hash = crypto::hashPassword(password, cost_);
    if (!hash)
        return failure(AuthInternalError);

    std::lock_guard lock(mutex_);
    Record* r = findLocked(uid);
    if (int error = check(r))
        return failure(error);
    Record linked = *r;
    linked.account.email = email;
    linked.account.anonymous = false;
    linked.account.emailVerified = false;
    linked.passwordHash = std::move(*hash);
    leveldb::WriteBatch batch;
    if (!saveLocked(*r, std::move(linked), batch))
        return failure(AuthInternalError);
    uidByEmail_[lower(email)] = uid;
    return success(r->account);
}

std::optional<Account> AccountsImpl::resumeSession(const std::string& sessionToken) {
    const std::string hash = crypto::sha256Hex(sessionToken);
    const TimePoint now = clock_.load()->now();
    std::optional<Account> account;
    std::optional<TimePoint> savedBefore; // set when this call writes the session's use
    {
        std::lock_guard lock(mutex_);
        auto it = sessions_.find(hash);
        if (it == sessions_.end())
            return std::nullopt;
        Session& session = it->second;
        if (now - session.lastUse > sessionIdleLimit_) {
            endSessionLocked(it);
        } else {
            Record* r = findLocked(session.uid);
            if (!r || r->account.disabled)
                return std::nullopt;
            session.lastUse = std::max(session.lastUse, now);
            // Taken by this call, so that the calls beside it do not write the same use again.
            if (now - session.savedUse >= sessionUseWriteInterval)
                savedBefore = std::exchange(session.savedUse, now);
            account = r->account;
        }
    }
    // The synced writes come after the accounts' lock, so no other call waits for them.
    if (!account) {
        std::lock_guard writes(sessionWrites_);
        leveldb::WriteBatch batch;
        batch.Delete(std::string(sessionPrefix) + hash);
        if (!persistBookkeeping(batch))
            Log().warning(LogTopic::Store, "accounts: could not forget an expired session on disk");
        return std::nullopt;
    }
    if (savedBefore)
        saveSessionUse(hash, account->uid, now, *savedBefore);
    notify(signedIn_, account->uid);
    return account;
}

void AccountsImpl::saveSessionUse(const std::string& hash, const std::string& uid, TimePoint used,
                                  TimePoint savedBefore) {
    std::lock_guard writes(sessionWrites_);
    {
        std::lock_guard lock(mutex_);
        if (!sessions_.count(hash))
            return; // ended meanwhile: its deletion is on disk, or goes there after this
    }
    leveldb::WriteBatch batch;
    batch.Put(std::string(sessionPrefix) + hash, encodeSession(uid, used));
    if (persistBookkeeping(batch))
        return;
    Log().warning(LogTopic::Store, "accounts: could not write a session's use");
    std::lock_guard lock(mutex_);
    if (auto it = sessions_.find(hash); it != sessions_.end() && it->second.savedUse == used)
        it->second.savedUse = savedBefore; // the next use tries again
}

void AccountsImpl::endSession(const std::string& sessionToken) {
    const std::string hash = crypto::sha256Hex(sessionToken);
    std::lock_guard writes(sessionWrites_);
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(hash);
    if (it == sessions_.end())
        return;
    endSessionLocked(it);
    leveldb::WriteBatch batch;
    batch.Delete(std::string(sessionPrefix) + hash);
    if (!persist(batch))
        Log().warning(LogTopic::Store, "accounts: could not forget an ended session on disk");
}

std::optional<Account> AccountsImpl::account(const std::string& uid) const {
    std::lock_guard lock(mutex_);
    auto it = accounts_.find(uid);
    return it == accounts_.end() ? std::nullopt : std::optional<Account>(it->second.account);
}

AuthOutcome AccountsImpl::deleteAccount(const std::string& uid) {
    std::shared_lock changes(pairing_);
    Account removed;
    {
        std::lock_guard writes(sessionWrites_);
        std::lock_guard lock(mutex_);
        Record* r = findLocked(uid);
        if (!r)
            return failure(AuthUserNotFound);
        leveldb::WriteBatch batch;
        batch.Delete(std::string(accountPrefix) + uid);
        batch.Delete(std::string(signInPrefix) + uid);
        batch.Put(std::string(deletedPrefix) + uid, "{}");
        std::vector<std::string> sessions, tokens;
        for (const auto& [hash, session] : sessions_) {
            if (session.uid == uid) {
                sessions.push_back(hash);
                batch.Delete(std::string(sessionPrefix) + hash);
            }
        }
        for (const auto& [hash, token] : mailTokens_) {
            if (token.uid == uid) {
                tokens.push_back(hash);
                batch.Delete(std::string(mailPrefix) + hash);
            }
        }
        if (!persist(batch))
            return failure(AuthInternalError);
        removed = r->account;
        if (!removed.anonymous)
            uidByEmail_.erase(lower(removed.email));
        for (const auto& hash : sessions)
            endSessionLocked(sessions_.find(hash));
        for (const auto& hash : tokens)
            mailTokens_.erase(hash);
        failedSignIns_.erase(uid);
        accounts_.erase(uid);
        deletedUids_.insert(uid);
    }
    notify(deleted_, uid);
    return success(removed);
}

AuthOutcome AccountsImpl::sendMail(const std::string& mode, const Record& record, const std::string& subject,
                                   const std::string& intro, const std::string& outro) {
    // Called with mutex_ held.
    if (outbox_.empty())
        return failure(AuthInternalError);
    auto bytes = crypto::randomBytes(tokenBytes);
    auto fileTag = crypto::randomAlphanumeric(12);
    if (!bytes || !fileTag)
        return failure(AuthInternalError);
    const std::string token = crypto::base64Url(*bytes);
    const std::string hash = crypto::sha256Hex(token);
    MailToken entry{mode, record.account.uid, record.account.email, epochSeconds(clock_.load()->now())};

    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(outbox_, ec);
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(clock_.load()->now().time_since_epoch())
            .count();
    // The file name never comes from the address: only time and random characters.
    const fs::path final = fs::path(outbox_) / (std::to_string(micros) + "-" + *fileTag + ".txt");
    const fs::path partial = fs::path(final).replace_extension(".part");
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        // Owner-only before the link is written: it signs in whoever reads it.
        fs::permissions(partial, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace,
                        ec);
        out << "To: " << record.account.email << "\n"
            << "Subject: " << subject << "\n\n"
            << intro << "\n\n"
            << "lexaro://auth/action?mode=" << mode << "&oobCode=" << token << "\n\n"
            << outro << "\n";
        out.close();
        if (!out) {
            fs::remove(partial, ec);
            return failure(AuthInternalError);
        }
    }
    leveldb::WriteBatch batch;
    batch.Put(std::string(mailPrefix) + hash, encodeMailToken(entry));
    if (!persist(batch)) {
        fs::remove(partial, ec);
        return failure(AuthInternalError);
    }
    fs::rename(partial, final, ec);
    if (ec) {
        fs::remove(partial, ec);
        leveldb::WriteBatch undo;
        undo.Delete(std::string(mailPrefix) + hash);
        (void)persist(undo);
        return failure(AuthInternalError);
    }
    mailTokens_[hash] = std::move(entry);
    return success(record.account);
}

AuthOutcome AccountsImpl::sendPasswordReset(const std::string& email) {
    if (!validEmailAddress(email))
        return failure(AuthInvalidEmail);
    std::lock_guard lock(mutex_);
    Record* r = findByEmailLocked(email);
    if (!r)
        return failure(AuthUserNotFound);
    return sendMail(std::string(resetMode), *r, "Reset your Lexaro password",
                    "Follow this link to reset the Lexaro password of " + r->account.email + ".",
                    "If you did not ask to reset your password, you can ignore this message.");
}

AuthOutcome AccountsImpl::sendEmailVerification(const std::string& uid) {
    std::lock_guard lock(mutex_);
    Record* r = findLocked(uid);
    if (!r)
        return failure(AuthUserNotFound);
    if (r->account.anonymous)
        return failure(AuthOperationNotAllowed);
    return sendMail(std::string(verifyMode), *r, "Verify your e-mail address for Lexaro",
                    "Follow this link to verify " + r->account.email + " for your Lexaro account.",
                    "If you did not ask to verify this address, you can ignore this message.");
}

AuthOutcome AccountsImpl::applyVerificationToken(const std::string& token) {
    const std::string hash = crypto::sha256Hex(token);
    std::lock_guard lock(mutex_);
    int error = AuthOk;
    const MailToken* t = liveTokenLocked(hash, verifyMode, &error);
    if (!t)
        return failure(error);
    Record* r = findLocked(t->uid);
    // A token sent to an address the account no longer has verifies nothing.
    const bool stillOwned = r && lower(r->account.email) == lower(t->email);
    std::optional<Record> verified;
    if (stillOwned) {
        verified = *r;
        verified->account.emailVerified = true;
    }
    return useTokenLocked(hash, r, std::move(verified), r ? AuthInvalidActionCode : AuthUserNotFound);
}

AuthOutcome AccountsImpl::resetPassword(const std::string& token, const std::string& newPassword) {
    const std::string hash = crypto::sha256Hex(token);
    int error = AuthOk;
    auto valid = [&]() { return liveTokenLocked(hash, resetMode, &error); };
    {
        std::lock_guard lock(mutex_);
        if (!valid())
            return failure(error);
    }
    if (characterCount(newPassword) < minPasswordLength)
        return failure(AuthWeakPassword);
    auto passwordHash = crypto::hashPassword(newPassword, cost_);
    if (!passwordHash)
        return failure(AuthInternalError);

    std::lock_guard writes(sessionWrites_);
    std::lock_guard lock(mutex_);
    const MailToken* t = valid(); // another reset may have used it meanwhile
    if (!t)
        return failure(error);
    Record* r = findLocked(t->uid);
    std::optional<Record> updated;
    leveldb::WriteBatch batch;
    std::vector<std::string> ended;
    if (r) {
        updated = *r;
        updated->passwordHash = std::move(*passwordHash);
        // The new password starts a new failed sign-in window, on disk too.
        batch.Delete(std::string(signInPrefix) + r->account.uid);
        // Whoever knew the old password is signed out everywhere.
        for (const auto& [sessionHash, session] : sessions_) {
            if (session.uid == r->account.uid) {
                ended.push_back(sessionHash);
                batch.Delete(std::string(sessionPrefix) + sessionHash);
            }
        }
    }
    AuthOutcome outcome = useTokenLocked(hash, r, std::move(updated), AuthUserNotFound, batch);
    if (outcome.ok()) {
        failedSignIns_.erase(outcome.account->uid);
        for (const auto& sessionHash : ended)
            endSessionLocked(sessions_.find(sessionHash));
    }
    return outcome;
}

AuthOutcome AccountsImpl::checkPasswordResetToken(const std::string& token) {
    std::lock_guard lock(mutex_);
    int error = AuthOk;
    const MailToken* t = liveTokenLocked(crypto::sha256Hex(token), resetMode, &error);
    if (!t)
        return failure(error);
    Record* r = findLocked(t->uid);
    return r ? success(r->account) : failure(AuthUserNotFound);
}

const MailToken* AccountsImpl::liveTokenLocked(const std::string& hash, std::string_view mode,
                                               int* error) const {
    auto it = mailTokens_.find(hash);
    if (it == mailTokens_.end() || it->second.mode != mode) {
        *error = AuthInvalidActionCode;
        return nullptr;
    }
    // Kept when expired, so a second try still says why.
    if (clock_.load()->now() - TimePoint(std::chrono::seconds(it->second.sentSeconds)) >= mailLinkLifetime) {
        *error = AuthExpiredActionCode;
        return nullptr;
    }
    return &it->second;
}

AuthOutcome AccountsImpl::useTokenLocked(const std::string& hash, Record* record,
                                         std::optional<Record> updated, int errorWithoutUpdate,
                                         leveldb::WriteBatch batch) {
    batch.Delete(std::string(mailPrefix) + hash);
    if (updated) {
        if (!saveLocked(*record, std::move(*updated), batch))
            return failure(AuthInternalError);
    } else if (!persist(batch)) {
        return failure(AuthInternalError);
    }
    mailTokens_.erase(hash);
    return updated ? success(record->account) : failure(errorWithoutUpdate);
}

bool AccountsImpl::saveLocked(Record& slot, Record updated, leveldb::WriteBatch& batch) {
    batch.Put(std::string(accountPrefix) + updated.account.uid, encodeRecord(updated));
    if (!persist(batch))
        return false;
    slot = std::move(updated);
    return true;
}

void AccountsImpl::setOutboxDirectory(const std::string& directory) {
    std::lock_guard lock(mutex_);
    outbox_ = directory;
}

AuthOutcome AccountsImpl::setDisabled(const std::string& uid, bool disabled) {
    std::lock_guard lock(mutex_);
    Record* r = findLocked(uid);
    if (!r)
        return failure(AuthUserNotFound);
    Record updated = *r;
    updated.account.disabled = disabled;
    leveldb::WriteBatch batch;
    if (!saveLocked(*r, std::move(updated), batch))
        return failure(AuthInternalError);
    return success(r->account);
}

std::vector<std::string> AccountsImpl::uids() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> all;
    all.reserve(accounts_.size());
    for (const auto& [uid, record] : accounts_)
        all.push_back(uid);
    return all;
}

std::vector<std::string> AccountsImpl::deletedUids() const {
    std::lock_guard lock(mutex_);
    return {deletedUids_.begin(), deletedUids_.end()};
}

bool AccountsImpl::forgetDeleted(const std::string& uid) {
    std::lock_guard lock(mutex_);
    if (!deletedUids_.count(uid))
        return true;
    leveldb::WriteBatch batch;
    batch.Delete(std::string(deletedPrefix) + uid);
    if (!persist(batch))
        return false;
    deletedUids_.erase(uid);
    return true;
}

void AccountsImpl::onCreated(std::function<bool(const std::string& uid)> callback) {
    std::lock_guard lock(mutex_);
    created_.push_back(std::move(callback));
}

void AccountsImpl::onSignedIn(std::function<void(const std::string& uid)> callback) {
    std::lock_guard lock(mutex_);
    signedIn_.push_back(std::move(callback));
}

void AccountsImpl::onSessionEnded(std::function<void(const std::string& tokenHash)> callback) {
    std::lock_guard lock(mutex_);
    sessionEnded_.push_back(std::move(callback));
}

void AccountsImpl::onDeleted(std::function<void(const std::string& uid)> callback) {
    std::lock_guard lock(mutex_);
    deleted_.push_back(std::move(callback));
}

} // namespace

std::unique_ptr<Accounts> Accounts::open(const std::string& directory, ScryptCost cost, std::string* error,
                                         const Clock* clock) {
    std::unique_ptr<leveldb::DB> db;
    if (!directory.empty()) {
        db = openLeveldb(directory, error);
        if (!db)
            return nullptr;
    }
    auto accounts = std::make_unique<AccountsImpl>(std::move(db), cost);
    accounts->setClock(clock);
    if (!directory.empty()) {
        std::string why;
        if (!accounts->keepSyncCount(directory, &why) || !accounts->load(&why)) {
            if (error)
                *error = directory + ": " + why;
            return nullptr;
        }
    }
    return accounts;
}

bool validEmailAddress(std::string_view email) {
    if (email.empty() || email.size() > 254)
        return false;
    const size_t at = email.find('@');
    if (at == email.npos || at == 0 || email.find('@', at + 1) != email.npos)
        return false;
    const std::string_view domain = email.substr(at + 1);
    if (domain.empty() || domain.front() == '.' || domain.back() == '.' || domain.find('.') == domain.npos ||
        domain.find("..") != domain.npos)
        return false;
    // What a mail header would read as a second recipient, a comment, a quoted or a routed address.
    constexpr std::string_view kSpecials = "\"',;<>()[]\\`";
    return std::none_of(email.begin(), email.end(), [&](unsigned char c) {
        return c <= 0x20 || c == 0x7f || kSpecials.find(char(c)) != kSpecials.npos;
    });
}

std::string unreadableAccountRecord(std::string_view key, std::string_view value) {
    if (key == kSyncedCountKey)
        return {};
    const auto map = decodeMap(value);
    if (!map || !usableRecord(key, *map))
        return "unreadable record " + shownKey(key);
    return {};
}

} // namespace backend
