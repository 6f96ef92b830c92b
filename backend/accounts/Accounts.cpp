#include "backend/accounts/Accounts.h"

#include "backend/accounts/Crypto.h"
#include "backend/base/Log.h"
#include "backend/base/Worker.h"
#include "backend/calls/Payload.h"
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
#include <future>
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

// A session made for a sign-in, kept once its record is on disk.
struct OpenedSession {
    std::string token; // for the caller only
    std::string hash;
    Session session;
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
    [[nodiscard]] bool keepSyncCount(const std::string& directory, std::string* error,
                                     std::shared_ptr<WriteHalt> halt) {
        return synced_.open(db_.get(), directory, error, std::move(halt));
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
    void beforeWrite(std::function<void()> hook) override { beforeWrite_ = std::move(hook); }
    void post(std::function<void()> call) override {
        if (writer_.post(call) != Worker::Posted::Queued)
            call(); // the accounts are being destroyed: nothing waits behind it any more
    }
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
    // Runs `section` on the writer and returns what it returns: at once on the writer, otherwise
    // once the writer has run it. Never called with mutex_ held, which the writer takes.
    template <class Section> auto onWriter(Section section) -> decltype(section()) {
        using Result = decltype(section());
        if (writer_.onWorkerThread())
            return section();
        auto done = std::make_shared<std::promise<Result>>();
        std::future<Result> result = done->get_future();
        if (writer_.post([done, &section] { done->set_value(section()); }) != Worker::Posted::Queued)
            return section();
        return result.get();
    }
    // A write on the writer, outside mutex_: synced for every write a call is answered after, so
    // that it is on disk before the answer.
    [[nodiscard]] bool write(leveldb::WriteBatch& batch, bool synced = true) {
        if (beforeWrite_)
            beforeWrite_();
        if (!db_)
            return true;
        return synced ? synced_.write(batch).ok() : db_->Write(leveldb::WriteOptions(), &batch).ok();
    }
    // Bookkeeping (a session's use, an expired session): written unsynced on the writer, without
    // waiting for it. A power cut may lose it: the session's idle time then counts from an earlier
    // use, and an expired session ends again at its next use.
    void writeLater(const leveldb::WriteBatch& batch, const char* failed) {
        (void)writer_.post([this, copy = batch, failed]() mutable {
            if (!write(copy, false))
                Log().warning(LogTopic::Store, std::string("accounts: ") + failed);
        });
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
    // Stores the account's failed sign-ins as they stand when the writer takes them, so that the
    // window survives a restart and the writes of one account go in the order of what they hold.
    [[nodiscard]] bool saveFailures(const std::string& uid) {
        return onWriter([&] {
            docs::List times;
            {
                std::lock_guard lock(mutex_);
                if (!accounts_.count(uid))
                    return true; // deleted meanwhile, its failures with it
                if (auto it = failedSignIns_.find(uid); it != failedSignIns_.end())
                    for (TimePoint t : it->second)
                        times.push_back(docs::Value(int64_t(
                            std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch())
                                .count())));
            }
            leveldb::WriteBatch batch;
            if (times.empty()) // a right password came meanwhile
                batch.Delete(std::string(signInPrefix) + uid);
            else
                batch.Put(std::string(signInPrefix) + uid,
                          docs::toJson(docs::Map{{"times", std::move(times)}}));
            return write(batch);
        });
    }
    // How far past the account's lock a sign-in may go.
    enum class PastLock { No, SharedTries, Owner };
    // signInWithEmail without its notification.
    AuthOutcome checkPassword(const std::string& email, const std::string& password,
                              PastLock pastLock = PastLock::No);
    // A new session for `uid`, its record put in `batch`: the token for the caller, only its hash kept.
    std::optional<OpenedSession> newSession(const std::string& uid, leveldb::WriteBatch& batch) const;
    // On the writer: uses up a mail token and, when there is an update, stores the account's new
    // record in the same write.
    AuthOutcome useToken(const std::string& hash, std::optional<Record> updated, int errorWithoutUpdate,
                         leveldb::WriteBatch batch = {});
    // The mail token of `hash` when it is of `mode`; the error says whether it is unknown or expired.
    const MailToken* liveTokenLocked(const std::string& hash, std::string_view mode, int* error) const;
    // On the writer: writes the account's new record (with whatever `batch` holds) to disk, then
    // keeps it in memory.
    [[nodiscard]] bool save(Record updated, leveldb::WriteBatch& batch);
    // On the writer, without mutex_.
    AuthOutcome sendMail(const std::string& mode, const Record& record, const std::string& subject,
                         const std::string& intro, const std::string& outro);

    std::unique_ptr<leveldb::DB> db_;
    SyncedWrites synced_;
    const ScryptCost cost_;
    SystemClock systemClock_;
    std::atomic<const Clock*> clock_{&systemClock_};

    // The accounts in memory; never held while a write is made or waited for.
    mutable std::mutex mutex_;
    std::function<void()> beforeWrite_;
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
    // Makes every write, in the order handed to it, and runs the changes that write, one at a time,
    // so that what a change checked still holds when it is applied; last, so that it stops first.
    Worker writer_{"lx-accounts"};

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
    if (upgrading && !onWriter([&] { return write(upgraded); }))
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

std::optional<OpenedSession> AccountsImpl::newSession(const std::string& uid,
                                                      leveldb::WriteBatch& batch) const {
    auto bytes = crypto::randomBytes(tokenBytes);
    if (!bytes)
        return std::nullopt;
    OpenedSession opened;
    opened.token = crypto::base64Url(*bytes);
    opened.hash = crypto::sha256Hex(opened.token);
    const TimePoint now = clock_.load()->now();
    opened.session = Session{uid, now, now};
    batch.Put(std::string(sessionPrefix) + opened.hash, encodeSession(uid, now));
    return opened;
}

AuthOutcome AccountsImpl::createAnonymous() {
    return onWriter([this] {
        std::shared_lock changes(pairing_);
        Record record;
        leveldb::WriteBatch batch;
        {
            // Only the writer makes accounts: a uid free here is still free once written.
            std::lock_guard lock(mutex_);
            do {
                auto uid = crypto::randomAlphanumeric(uidLength);
                if (!uid)
                    return failure(AuthInternalError);
                record.account.uid = std::move(*uid);
            } while (accounts_.count(record.account.uid));
        }
        batch.Put(std::string(accountPrefix) + record.account.uid, encodeRecord(record));
        std::optional<OpenedSession> opened = newSession(record.account.uid, batch);
        if (!opened || !write(batch))
            return failure(AuthInternalError);
        {
            std::lock_guard lock(mutex_);
            accounts_[record.account.uid] = record;
            sessions_[opened->hash] = opened->session;
        }
        if (!notify(created_, record.account.uid)) {
            // Without its player document the account could never play: take it back.
            leveldb::WriteBatch undo;
            undo.Delete(std::string(accountPrefix) + record.account.uid);
            undo.Delete(std::string(sessionPrefix) + opened->hash);
            if (write(undo)) {
                std::lock_guard lock(mutex_);
                accounts_.erase(record.account.uid);
                sessions_.erase(opened->hash);
            }
            return failure(AuthInternalError);
        }
        return success(record.account, std::move(opened->token));
    });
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

    return onWriter([&] {
        leveldb::WriteBatch batch;
        std::optional<OpenedSession> opened;
        Account account;
        {
            std::lock_guard lock(mutex_);
            Record* r = findLocked(uid);
            if (!r || r->passwordHash != hash)
                return failure(r ? AuthWrongPassword : AuthUserNotFound);
            if (!matches)
                return failure(AuthWrongPassword);
            failedSignIns_.erase(uid);
            account = r->account;
        }
        batch.Delete(std::string(signInPrefix) + uid);
        if (account.disabled)
            return write(batch) ? failure(AuthUserDisabled) : failure(AuthInternalError);
        opened = newSession(uid, batch);
        if (!opened || !write(batch))
            return failure(AuthInternalError);
        std::lock_guard lock(mutex_);
        sessions_[opened->hash] = opened->session;
        return success(account, std::move(opened->token));
    });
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

    return onWriter([&] {
        Record linked;
        {
            std::lock_guard lock(mutex_);
            Record* r = findLocked(uid);
            if (int error = check(r))
                return failure(error);
            linked = *r;
        }
        linked.account.email = email;
        linked.account.anonymous = false;
        linked.account.emailVerified = false;
        linked.passwordHash = std::move(*hash);
        const Account account = linked.account;
        leveldb::WriteBatch batch;
        if (!save(std::move(linked), batch))
            return failure(AuthInternalError);
        std::lock_guard lock(mutex_);
        uidByEmail_[lower(email)] = uid;
        return success(account);
    });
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
    // Bookkeeping, handed to the writer: this call never waits for a write.
    if (!account) {
        leveldb::WriteBatch batch;
        batch.Delete(std::string(sessionPrefix) + hash);
        writeLater(batch, "could not forget an expired session on disk");
        return std::nullopt;
    }
    if (savedBefore)
        saveSessionUse(hash, account->uid, now, *savedBefore);
    notify(signedIn_, account->uid);
    return account;
}

void AccountsImpl::saveSessionUse(const std::string& hash, const std::string& uid, TimePoint used,
                                  TimePoint savedBefore) {
    (void)writer_.post([this, hash, uid, used, savedBefore] {
        {
            // Whatever removes a session writes its removal on the writer too, after this.
            std::lock_guard lock(mutex_);
            if (!sessions_.count(hash))
                return;
        }
        leveldb::WriteBatch batch;
        batch.Put(std::string(sessionPrefix) + hash, encodeSession(uid, used));
        if (write(batch, false))
            return;
        Log().warning(LogTopic::Store, "accounts: could not write a session's use");
        std::lock_guard lock(mutex_);
        if (auto it = sessions_.find(hash); it != sessions_.end() && it->second.savedUse == used)
            it->second.savedUse = savedBefore; // the next use tries again
    });
}

void AccountsImpl::endSession(const std::string& sessionToken) {
    const std::string hash = crypto::sha256Hex(sessionToken);
    (void)onWriter([&] {
        {
            std::lock_guard lock(mutex_);
            auto it = sessions_.find(hash);
            if (it == sessions_.end())
                return false;
            endSessionLocked(it);
        }
        leveldb::WriteBatch batch;
        batch.Delete(std::string(sessionPrefix) + hash);
        if (!write(batch))
            Log().warning(LogTopic::Store, "accounts: could not forget an ended session on disk");
        return true;
    });
}

std::optional<Account> AccountsImpl::account(const std::string& uid) const {
    std::lock_guard lock(mutex_);
    auto it = accounts_.find(uid);
    return it == accounts_.end() ? std::nullopt : std::optional<Account>(it->second.account);
}

AuthOutcome AccountsImpl::deleteAccount(const std::string& uid) {
    return onWriter([&] {
        std::shared_lock changes(pairing_);
        Account removed;
        leveldb::WriteBatch batch;
        std::vector<std::string> sessions, tokens;
        {
            std::lock_guard lock(mutex_);
            Record* r = findLocked(uid);
            if (!r)
                return failure(AuthUserNotFound);
            removed = r->account;
            for (const auto& [hash, session] : sessions_) {
                if (session.uid == uid)
                    sessions.push_back(hash);
            }
            for (const auto& [hash, token] : mailTokens_) {
                if (token.uid == uid)
                    tokens.push_back(hash);
            }
        }
        batch.Delete(std::string(accountPrefix) + uid);
        batch.Delete(std::string(signInPrefix) + uid);
        batch.Put(std::string(deletedPrefix) + uid, "{}");
        // Sessions are made on the writer only, so none of the account's is missing here.
        for (const auto& hash : sessions)
            batch.Delete(std::string(sessionPrefix) + hash);
        for (const auto& hash : tokens)
            batch.Delete(std::string(mailPrefix) + hash);
        if (!write(batch))
            return failure(AuthInternalError);
        {
            std::lock_guard lock(mutex_);
            if (!removed.anonymous)
                uidByEmail_.erase(lower(removed.email));
            for (const auto& hash : sessions) {
                // One may have ended by itself meanwhile.
                if (auto it = sessions_.find(hash); it != sessions_.end())
                    endSessionLocked(it);
            }
            for (const auto& hash : tokens)
                mailTokens_.erase(hash);
            failedSignIns_.erase(uid);
            accounts_.erase(uid);
            deletedUids_.insert(uid);
        }
        notify(deleted_, uid);
        return success(removed);
    });
}

AuthOutcome AccountsImpl::sendMail(const std::string& mode, const Record& record, const std::string& subject,
                                   const std::string& intro, const std::string& outro) {
    std::string outbox;
    {
        std::lock_guard lock(mutex_);
        outbox = outbox_;
    }
    if (outbox.empty())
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
    fs::create_directories(outbox, ec);
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(clock_.load()->now().time_since_epoch())
            .count();
    // The file name never comes from the address: only time and random characters.
    const fs::path final = fs::path(outbox) / (std::to_string(micros) + "-" + *fileTag + ".txt");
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
    if (!write(batch)) {
        fs::remove(partial, ec);
        return failure(AuthInternalError);
    }
    fs::rename(partial, final, ec);
    if (ec) {
        fs::remove(partial, ec);
        leveldb::WriteBatch undo;
        undo.Delete(std::string(mailPrefix) + hash);
        (void)write(undo);
        return failure(AuthInternalError);
    }
    std::lock_guard lock(mutex_);
    mailTokens_[hash] = std::move(entry);
    return success(record.account);
}

AuthOutcome AccountsImpl::sendPasswordReset(const std::string& email) {
    return onWriter([&] {
        Record record;
        {
            std::lock_guard lock(mutex_);
            Record* r = findByEmailLocked(email);
            if (!r)
                return failure(AuthUserNotFound);
            record = *r;
        }
        return sendMail(std::string(resetMode), record, "Reset your Lexaro password",
                        "Follow this link to reset the Lexaro password of " + record.account.email + ".",
                        "If you did not ask to reset your password, you can ignore this message.");
    });
}

AuthOutcome AccountsImpl::sendEmailVerification(const std::string& uid) {
    return onWriter([&] {
        Record record;
        {
            std::lock_guard lock(mutex_);
            Record* r = findLocked(uid);
            if (!r)
                return failure(AuthUserNotFound);
            if (r->account.anonymous)
                return failure(AuthOperationNotAllowed);
            record = *r;
        }
        return sendMail(std::string(verifyMode), record, "Verify your e-mail address for Lexaro",
                        "Follow this link to verify " + record.account.email + " for your Lexaro account.",
                        "If you did not ask to verify this address, you can ignore this message.");
    });
}

AuthOutcome AccountsImpl::applyVerificationToken(const std::string& token) {
    const std::string hash = crypto::sha256Hex(token);
    return onWriter([&] {
        std::optional<Record> verified;
        bool found = false;
        {
            std::lock_guard lock(mutex_);
            int error = AuthOk;
            const MailToken* t = liveTokenLocked(hash, verifyMode, &error);
            if (!t)
                return failure(error);
            Record* r = findLocked(t->uid);
            found = r != nullptr;
            // A token sent to an address the account no longer has verifies nothing.
            if (r && lower(r->account.email) == lower(t->email)) {
                verified = *r;
                verified->account.emailVerified = true;
            }
        }
        return useToken(hash, std::move(verified), found ? AuthInvalidActionCode : AuthUserNotFound);
    });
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

    return onWriter([&] {
        std::optional<Record> updated;
        leveldb::WriteBatch batch;
        std::vector<std::string> ended;
        {
            std::lock_guard lock(mutex_);
            const MailToken* t = valid(); // another reset may have used it meanwhile
            if (!t)
                return failure(error);
            if (Record* r = findLocked(t->uid)) {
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
        }
        AuthOutcome outcome = useToken(hash, std::move(updated), AuthUserNotFound, batch);
        if (outcome.ok()) {
            std::lock_guard lock(mutex_);
            failedSignIns_.erase(outcome.account->uid);
            for (const auto& sessionHash : ended) {
                if (auto it = sessions_.find(sessionHash); it != sessions_.end())
                    endSessionLocked(it);
            }
        }
        return outcome;
    });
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

AuthOutcome AccountsImpl::useToken(const std::string& hash, std::optional<Record> updated,
                                   int errorWithoutUpdate, leveldb::WriteBatch batch) {
    batch.Delete(std::string(mailPrefix) + hash);
    std::optional<Account> account;
    if (updated) {
        account = updated->account;
        if (!save(std::move(*updated), batch))
            return failure(AuthInternalError);
    } else if (!write(batch)) {
        return failure(AuthInternalError);
    }
    {
        std::lock_guard lock(mutex_);
        mailTokens_.erase(hash);
    }
    return account ? success(*account) : failure(errorWithoutUpdate);
}

bool AccountsImpl::save(Record updated, leveldb::WriteBatch& batch) {
    batch.Put(std::string(accountPrefix) + updated.account.uid, encodeRecord(updated));
    if (!write(batch))
        return false;
    std::lock_guard lock(mutex_);
    accounts_[updated.account.uid] = std::move(updated);
    return true;
}

void AccountsImpl::setOutboxDirectory(const std::string& directory) {
    std::lock_guard lock(mutex_);
    outbox_ = directory;
}

AuthOutcome AccountsImpl::setDisabled(const std::string& uid, bool disabled) {
    return onWriter([&] {
        Record updated;
        {
            std::lock_guard lock(mutex_);
            Record* r = findLocked(uid);
            if (!r)
                return failure(AuthUserNotFound);
            updated = *r;
        }
        updated.account.disabled = disabled;
        const Account account = updated.account;
        leveldb::WriteBatch batch;
        return save(std::move(updated), batch) ? success(account) : failure(AuthInternalError);
    });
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
    return onWriter([&] {
        {
            std::lock_guard lock(mutex_);
            if (!deletedUids_.count(uid))
                return true;
        }
        leveldb::WriteBatch batch;
        batch.Delete(std::string(deletedPrefix) + uid);
        if (!write(batch))
            return false;
        std::lock_guard lock(mutex_);
        deletedUids_.erase(uid);
        return true;
    });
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
    return open(directory, cost, error, clock, LeveldbOptions{});
}

std::unique_ptr<Accounts> Accounts::open(const std::string& directory, ScryptCost cost, std::string* error,
                                         const Clock* clock, const LeveldbOptions& storage) {
    std::unique_ptr<leveldb::DB> db;
    if (!directory.empty()) {
        db = openLeveldb(directory, error, storage);
        if (!db)
            return nullptr;
    }
    auto accounts = std::make_unique<AccountsImpl>(std::move(db), cost);
    accounts->setClock(clock);
    if (!directory.empty()) {
        std::string why;
        if (!accounts->keepSyncCount(directory, &why, storage.halt) || !accounts->load(&why)) {
            if (error)
                *error = directory + ": " + why;
            return nullptr;
        }
    }
    return accounts;
}

namespace {

// The code point at `text[*at]`, advancing past it; nullopt for bytes that are not UTF-8 (overlong
// forms, surrogates and values past U+10FFFF included).
std::optional<char32_t> nextCodePoint(std::string_view text, size_t* at) {
    const auto lead = static_cast<unsigned char>(text[*at]);
    const size_t length = lead < 0x80           ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xE  ? 3
                          : (lead >> 3) == 0x1E ? 4
                                                : 0;
    if (length == 0 || *at + length > text.size())
        return std::nullopt;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[*at + i]);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        c = (c << 6) | (next & 0x3F);
    }
    constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return std::nullopt;
    *at += length;
    return c;
}

// Characters beyond ASCII that an address never holds: controls, separators and characters that
// show nothing (a reader could not see them, a mail program may split on them), and the wide and
// ideographic forms of ASCII punctuation, which a mail program or the domain's conversion may read
// as the ASCII character itself (a fullwidth comma as a second address).
bool refusedBeyondAscii(char32_t c) {
    constexpr std::pair<char32_t, char32_t> refused[] = {
        {0x80, 0xA0},        // C1 controls (U+0085 among them), no-break space
        {0xAD, 0xAD},        // soft hyphen
        {0x34F, 0x34F},      // combining grapheme joiner
        {0x61C, 0x61C},      // Arabic letter mark
        {0x115F, 0x1160},    // Hangul fillers
        {0x1680, 0x1680},    // Ogham space mark
        {0x17B4, 0x17B5},    // Khmer inherent vowels
        {0x180B, 0x180F},    // Mongolian variation selectors and vowel separator
        {0x2000, 0x200F},    // spaces, zero-width characters, direction marks
        {0x2028, 0x202F},    // line and paragraph separators, embeddings, narrow no-break space
        {0x205F, 0x206F},    // medium mathematical space, invisible operators, direction isolates
        {0x2800, 0x2800},    // braille blank
        {0x3000, 0x3002},    // ideographic space, comma and full stop
        {0x3164, 0x3164},    // Hangul filler
        {0xFE00, 0xFE0F},    // variation selectors
        {0xFE10, 0xFE19},    // vertical forms of punctuation
        {0xFE30, 0xFE6F},    // compatibility and small forms of punctuation
        {0xFEFF, 0xFEFF},    // zero-width no-break space
        {0xFF00, 0xFF65},    // fullwidth ASCII and halfwidth punctuation
        {0xFFA0, 0xFFA0},    // halfwidth Hangul filler
        {0xFFF0, 0xFFFF},    // specials and noncharacters
        {0x1D173, 0x1D17A},  // musical formatting characters
        {0xE0000, 0xE0FFF},  // tags and variation selectors
        {0xF0000, 0x10FFFF}, // private use
    };
    return std::any_of(std::begin(refused), std::end(refused),
                       [c](const auto& range) { return c >= range.first && c <= range.second; });
}

// The standard's atom characters beside letters and digits, less those that mail programs route on
// (`%`, `!`) or hand to a program (`|`).
constexpr std::string_view kLocalSymbols = "#$&'*+-/=?^_`{}~";

bool asciiLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A part of an address that holds only `asciiAllowed` in ASCII and characters beyond ASCII that are
// not refused; `separator` may stand between two other characters only.
bool validPart(std::string_view part, char separator, bool (*asciiAllowed)(char)) {
    if (part.empty() || part.front() == separator || part.back() == separator ||
        part.find(std::string(2, separator)) != part.npos)
        return false;
    for (size_t at = 0; at < part.size();) {
        const std::optional<char32_t> c = nextCodePoint(part, &at);
        if (!c || (*c < 0x80 ? !(char(*c) == separator || asciiAllowed(char(*c))) : refusedBeyondAscii(*c)))
            return false;
    }
    return true;
}

} // namespace

bool validEmailAddress(std::string_view email) {
    if (email.empty() || email.size() > kMaxEmailBytes)
        return false;
    const size_t at = email.find('@');
    if (at == email.npos)
        return false;
    const std::string_view local = email.substr(0, at);
    const std::string_view domain = email.substr(at + 1);
    // A leading `-` would read as an option to the mail command.
    const bool localOk = local.size() <= 64 && !local.starts_with('-') && validPart(local, '.', [](char c) {
                             return asciiLetterOrDigit(c) || kLocalSymbols.find(c) != kLocalSymbols.npos;
                         });
    if (!localOk || domain.find('.') == domain.npos ||
        !validPart(domain, '.', [](char c) { return asciiLetterOrDigit(c) || c == '-'; }))
        return false;
    // Each label of the domain: a letter or digit at either end, as host names have.
    for (size_t start = 0; start <= domain.size();) {
        const size_t end = std::min(domain.find('.', start), domain.size());
        const std::string_view label = domain.substr(start, end - start);
        if (label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        start = end + 1;
    }
    return true;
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
