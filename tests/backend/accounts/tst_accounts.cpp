/*
 * Tests backend::Accounts directly, without a GUI. It covers the error code of each call, sessions
 * and their idle limit, and what survives reopening the same directory. It also covers the lockout
 * after failed sign-ins, reset and verification mail written as files into an outbox, scrypt hash
 * strings, and progress of concurrent calls. Each test opens its own store, usually through
 * openAccounts, and a VirtualClock lets tests move time without waiting. lastMailToken pulls a
 * link's token out of the newest outbox file, and WriteGate, hooked into beforeWrite, holds one
 * thread's write while another thread's call is checked.
 */
#include "backend/accounts/Accounts.h"
#include "backend/accounts/Crypto.h"
#include "backend/store/Leveldb.h"
#include "docmodel/Json.h"

#include <QDirIterator>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <thread>

using namespace backend;
using namespace std::chrono_literals;

namespace {

// Cheap enough for tests; the stored string carries its own cost.
constexpr ScryptCost testCost{1u << 10, 8, 1};

// Opens a store in dir, where an empty QString gives no directory. On failure it logs the error
// and returns null, which callers catch with QVERIFY. A null clock is passed on unchanged.
std::unique_ptr<Accounts> openAccounts(const QString& dir, ScryptCost cost = testCost,
                                       const Clock* clock = nullptr) {
    std::string error;
    auto accounts = Accounts::open(dir.toStdString(), cost, &error, clock);
    if (!accounts)
        qWarning("open failed: %s", error.c_str());
    return accounts;
}

// Creates an anonymous account and links the address and password to it, the path a player takes.
// It returns the uid, or an empty string if either step fails, which callers test with empty().
std::string linkedAccount(Accounts& accounts, const std::string& email, const std::string& password) {
    auto created = accounts.createAnonymous();
    if (!created.ok() || !accounts.linkEmail(created.account->uid, email, password).ok())
        return {};
    return created.account->uid;
}

// Names come in QDir::Name order, so the last one is treated as the newest mail.
QStringList mailFiles(const QString& outbox) {
    return QDir(outbox).entryList(QDir::Files, QDir::Name);
}

// The token of the link in the newest mail of the outbox.
std::string lastMailToken(const QString& outbox, QString* text = nullptr) {
    // Reads the last file in that order; the optional text receives the whole mail.
    QStringList files = mailFiles(outbox);
    if (files.isEmpty())
        return {};
    QFile file(QDir(outbox).filePath(files.last()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const std::string body = file.readAll().toStdString();
    if (text)
        *text = QString::fromStdString(body);
    std::smatch m;
    // Captures the oobCode value up to the first character outside letters, digits, underscore and
    // hyphen. No file or no match gives an empty string.
    return std::regex_search(body, m, std::regex("oobCode=([A-Za-z0-9_-]+)")) ? m[1].str() : std::string();
}

// Every byte the store wrote to disk.
QByteArray allBytes(const QString& dir) {
    // Concatenates every file under dir, subdirectories included, so one contains() search finds a
    // value whichever file holds it. Files that fail to open are skipped.
    QByteArray all;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll();
    }
    return all;
}

// Where the accounts' first write after arm() waits until release(): a sync that takes as long as
// the test wants.
class WriteGate {
public:
    // Only the first pass() after arm() is held. The gate disarms itself there, so later writes
    // run straight through.
    void arm() {
        std::lock_guard lock(mutex_);
        armed_ = true;
    }
    // Runs on the writing thread through beforeWrite. Unarmed, it returns at once. Armed, it
    // disarms, sets held_ and wakes waitUntilHeld, then blocks until release() or for at most 60
    // s, after which the write goes on either way.
    void pass() {
        std::unique_lock lock(mutex_);
        if (!armed_)
            return;
        armed_ = false;
        held_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, 60s, [this] { return released_; });
    }
    // Called on the test thread. It returns true once a write is held, or false after 30 s without
    // one.
    [[nodiscard]] bool waitUntilHeld() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 30s, [this] { return held_; });
    }
    // released_ is never reset, so each gate holds at most one write.
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    // One mutex guards all three flags, and changed_ signals both the held and the released
    // events.
    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool held_ = false;
    bool released_ = false;
};

} // namespace

// Each slot opens its own store. Tests that reopen a directory first destroy the earlier Accounts,
// so the reopen reads only what was written.
class TestAccounts : public QObject {
    Q_OBJECT
private slots:
    void errorCodes_data();
    void errorCodes();
    void anonymousThenLinkKeepsUid();
    void sessionsResumeAfterReopen();
    void secretsNeverStoredInClear();
    void deleteEndsSessionsThenNotifies();
    void rateLimit();
    void oldWindowFailuresDoNotCount();
    void rateLimitHoldsUnderConcurrencyAndRestart();
    void passwordResetMail();
    void verificationMail();
    void mailWithoutOutboxFails();
    void mailLinkLifetime_data();
    void mailLinkLifetime();
    void resetEndsEverySessionOfTheAccount();
    void sessionsEndWhenIdle_data();
    void sessionsEndWhenIdle();
    void sessionsStoredWithoutTheirUseCountFromTheUpgrade();
    void bookkeepingWriteHoldsUpNoOtherCall_data();
    void bookkeepingWriteHoldsUpNoOtherCall();
    void sessionEndedDuringItsUseWriteStaysEnded();
    void anAccountsWriteHoldsUpNoOtherSignIn_data();
    void anAccountsWriteHoldsUpNoOtherSignIn();
    void hashFromAnotherCostStillVerifies();
    void malformedHashNeverMatches_data();
    void malformedHashNeverMatches();
    void addressesFromAnEarlierCheckStillSignIn_data();
    void addressesFromAnEarlierCheckStillSignIn();
};

// Each row names an operation that errorCodes dispatches on, the address and password it passes,
// and the AuthError value expected.
void TestAccounts::errorCodes_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("expected");

    // Fixture: taken@example.com / secret1 (linked), off@example.com / secret1 (linked, disabled).
    QTest::newRow("sign in") << "signIn"
                             << "taken@example.com"
                             << "secret1" << int(AuthOk);
    // Address lookup ignores case, while a row further down shows that passwords are compared
    // exactly.
    QTest::newRow("sign in, e-mail in other case") << "signIn"
                                                   << "Taken@EXAMPLE.com"
                                                   << "secret1" << int(AuthOk);
    // Sign-ins and reset mails look any text up: what is no account's address finds none.
    QTest::newRow("sign in, no at sign") << "signIn"
                                         << "taken.example.com"
                                         << "secret1" << int(AuthUserNotFound);
    QTest::newRow("sign in, two at signs") << "signIn"
                                           << "a@b@example.com"
                                           << "secret1" << int(AuthUserNotFound);
    QTest::newRow("sign in, space") << "signIn"
                                    << "tak en@example.com"
                                    << "secret1" << int(AuthUserNotFound);
    QTest::newRow("sign in, no local part") << "signIn"
                                            << "@example.com"
                                            << "secret1" << int(AuthUserNotFound);
    QTest::newRow("sign in, domain without dot") << "signIn"
                                                 << "taken@example"
                                                 << "secret1" << int(AuthUserNotFound);
    QTest::newRow("sign in, empty") << "signIn"
                                    << ""
                                    << "secret1" << int(AuthUserNotFound);
    QTest::newRow("sign in, unknown e-mail") << "signIn"
                                             << "nobody@example.com"
                                             << "secret1" << int(AuthUserNotFound);
    QTest::newRow("sign in, wrong password") << "signIn"
                                             << "taken@example.com"
                                             << "secret2" << int(AuthWrongPassword);
    QTest::newRow("sign in, password in other case") << "signIn"
                                                     << "taken@example.com"
                                                     << "SECRET1" << int(AuthWrongPassword);
    QTest::newRow("sign in, disabled") << "signIn"
                                       << "off@example.com"
                                       << "secret1" << int(AuthUserDisabled);
    // A wrong password on a disabled account reports the wrong password, so only someone who knows
    // the password learns the account is disabled.
    QTest::newRow("sign in, disabled, wrong password") << "signIn"
                                                       << "off@example.com"
                                                       << "nope123" << int(AuthWrongPassword);

    QTest::newRow("link") << "link"
                          << "new@example.com"
                          << "secret1" << int(AuthOk);
    // Five characters are one short of the six needed to link.
    QTest::newRow("link, five characters") << "link"
                                           << "new@example.com"
                                           << "12345" << int(AuthWeakPassword);
    // Six two-byte UTF-8 characters (12 bytes) pass and five (10 bytes) fail, so the minimum is
    // counted in characters, not bytes.
    QTest::newRow("link, six two-byte characters") << "link"
                                                   << "new@example.com"
                                                   << "äöüéèà" << int(AuthOk);
    QTest::newRow("link, five two-byte characters") << "link"
                                                    << "new@example.com"
                                                    << "äöüéè" << int(AuthWeakPassword);
    // Linking checks the form of the address, unlike sign-in, which only reports that no account
    // has it.
    QTest::newRow("link, malformed e-mail") << "link"
                                            << "new@"
                                            << "secret1" << int(AuthInvalidEmail);
    // An address already in use is matched ignoring case.
    QTest::newRow("link, e-mail in use") << "link"
                                         << "TAKEN@example.com"
                                         << "secret1" << int(AuthEmailAlreadyInUse);
    // An account already linked to an address cannot be linked again.
    QTest::newRow("link, account already linked") << "linkLinked"
                                                  << "new@example.com"
                                                  << "secret1" << int(AuthProviderAlreadyLinked);
    QTest::newRow("link, unknown uid") << "linkUnknown"
                                       << "new@example.com"
                                       << "secret1" << int(AuthUserNotFound);

    QTest::newRow("reset mail") << "resetMail"
                                << "taken@example.com"
                                << "" << int(AuthOk);
    QTest::newRow("reset mail, unknown e-mail") << "resetMail"
                                                << "nobody@example.com"
                                                << "" << int(AuthUserNotFound);
    QTest::newRow("reset mail, no at sign") << "resetMail"
                                            << "nobody"
                                            << "" << int(AuthUserNotFound);
    // An anonymous account has no address, and a verification mail for it is refused.
    QTest::newRow("verification mail, anonymous") << "verifyMailAnonymous"
                                                  << ""
                                                  << "" << int(AuthOperationNotAllowed);
    QTest::newRow("verification mail, unknown uid") << "verifyMailUnknown"
                                                    << ""
                                                    << "" << int(AuthUserNotFound);
    // Any token the store never issued is reported as an invalid action code.
    QTest::newRow("apply unknown token") << "applyToken"
                                         << ""
                                         << "" << int(AuthInvalidActionCode);
    QTest::newRow("reset with unknown token") << "resetToken"
                                              << ""
                                              << "secret1" << int(AuthInvalidActionCode);
    QTest::newRow("delete unknown uid") << "deleteUnknown"
                                        << ""
                                        << "" << int(AuthUserNotFound);
}

// A fresh fixture for every row, so rows share no state.
void TestAccounts::errorCodes() {
    QFETCH(QString, op);
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(int, expected);
    QTemporaryDir outbox;
    auto accounts = openAccounts({});
    QVERIFY(accounts);
    // The outbox lets the resetMail rows send; without one, mail fails, as mailWithoutOutboxFails
    // shows.
    accounts->setOutboxDirectory(outbox.path().toStdString());
    const std::string taken = linkedAccount(*accounts, "taken@example.com", "secret1");
    const std::string off = linkedAccount(*accounts, "off@example.com", "secret1");
    QVERIFY(!taken.empty() && !off.empty());
    // off is disabled only after linking, so the disabled flag is the only thing that sets it
    // apart from taken.
    QVERIFY(accounts->setDisabled(off, true).ok());
    const std::string anonymous = accounts->createAnonymous().account->uid;

    const std::string e = email.toStdString(), p = password.toStdString();
    AuthOutcome out;
    if (op == "signIn")
        out = accounts->signInWithEmail(e, p);
    else if (op == "link")
        out = accounts->linkEmail(anonymous, e, p);
    else if (op == "linkLinked")
        out = accounts->linkEmail(taken, e, p);
    else if (op == "linkUnknown")
        out = accounts->linkEmail("unknownuid", e, p);
    else if (op == "resetMail")
        out = accounts->sendPasswordReset(e);
    else if (op == "verifyMailAnonymous")
        out = accounts->sendEmailVerification(anonymous);
    else if (op == "verifyMailUnknown")
        out = accounts->sendEmailVerification("unknownuid");
    else if (op == "applyToken")
        out = accounts->applyVerificationToken("not-a-token");
    else if (op == "resetToken")
        out = accounts->resetPassword("not-a-token", p);
    else if (op == "deleteUnknown")
        out = accounts->deleteAccount("unknownuid");
    else
        QFAIL("unknown op");

    // Besides the error code, every outcome keeps two rules: each failure carries a message, and
    // no failure hands out a session token.
    QCOMPARE(out.error, expected);
    QCOMPARE(out.ok(), expected == AuthOk);
    QVERIFY(out.ok() || !out.message.empty());
    if (!out.ok())
        QVERIFY(out.sessionToken.empty());
    // A successful sign-in resolves the address, in either case, to taken's uid and opens a
    // session.
    if (op == "signIn" && out.ok()) {
        QCOMPARE(out.account->uid, taken);
        QVERIFY(!out.sessionToken.empty());
    }
    // A failed link leaves the account anonymous.
    if (op == "link")
        QCOMPARE(accounts->account(anonymous)->anonymous, expected != AuthOk);
}

void TestAccounts::anonymousThenLinkKeepsUid() {
    auto accounts = openAccounts({});
    std::vector<std::string> created;
    // Collects each uid that onCreated reports, to count how many accounts get created.
    accounts->onCreated([&](const std::string& uid) {
        created.push_back(uid);
        return true;
    });

    auto anon = accounts->createAnonymous();
    QVERIFY(anon.ok());
    const std::string uid = anon.account->uid;
    // New uids are 28 ASCII letters and digits, and a second anonymous account gets a different
    // one.
    QCOMPARE(uid.size(), size_t(28));
    QVERIFY(std::all_of(uid.begin(), uid.end(),
                        [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }));
    QVERIFY(anon.account->anonymous);
    QVERIFY(anon.account->email.empty());
    QCOMPARE(created, std::vector<std::string>{uid});
    QVERIFY(accounts->createAnonymous().account->uid != uid);

    // Linking keeps the uid and stores the address as typed, mixed case included; the account
    // starts unverified.
    auto linked = accounts->linkEmail(uid, "Player@Example.com", "secret1");
    QVERIFY2(linked.ok(), linked.message.c_str());
    QCOMPARE(linked.account->uid, uid);
    QCOMPARE(linked.account->email, std::string("Player@Example.com"));
    QVERIFY(!linked.account->anonymous);
    QVERIFY(!linked.account->emailVerified);
    QCOMPARE(accounts->account(uid)->email, std::string("Player@Example.com"));
    QCOMPARE(created.size(), size_t(2)); // linking creates no account

    // Signing in with the lower-cased address finds the same account.
    auto signedIn = accounts->signInWithEmail("player@example.com", "secret1");
    QVERIFY(signedIn.ok());
    QCOMPARE(signedIn.account->uid, uid);
    // The anonymous session stays valid: it is the same account.
    QCOMPARE(accounts->resumeSession(anon.sessionToken)->uid, uid);
    // The old session reads the account's current state, which is no longer anonymous.
    QVERIFY(!accounts->resumeSession(anon.sessionToken)->anonymous);
}

// Tokens are kept while the store is destroyed and reopened in the same directory, so only what
// reached disk can resume them.
void TestAccounts::sessionsResumeAfterReopen() {
    QTemporaryDir dir;
    std::string anonToken, emailToken, endedToken, uid, linkedUid;
    {
        auto accounts = openAccounts(dir.path());
        QVERIFY(accounts);
        auto anon = accounts->createAnonymous();
        uid = anon.account->uid;
        anonToken = anon.sessionToken;
        linkedUid = linkedAccount(*accounts, "me@example.com", "secret1");
        emailToken = accounts->signInWithEmail("me@example.com", "secret1").sessionToken;
        endedToken = accounts->signInWithEmail("me@example.com", "secret1").sessionToken;
        // Each sign-in opens its own session with its own token, so ending one leaves the other
        // running.
        QVERIFY(emailToken != endedToken);
        accounts->endSession(endedToken);
        QVERIFY(!accounts->resumeSession(endedToken));
    }
    auto accounts = openAccounts(dir.path());
    QVERIFY(accounts);
    QCOMPARE(accounts->resumeSession(anonToken)->uid, uid);
    QVERIFY(accounts->resumeSession(anonToken)->anonymous);
    auto me = accounts->resumeSession(emailToken);
    QVERIFY(me);
    QCOMPARE(me->uid, linkedUid);
    QCOMPARE(me->email, std::string("me@example.com"));
    QVERIFY(!accounts->resumeSession(endedToken));
    // An empty token resumes nothing, and neither does a valid token with one character appended.
    QVERIFY(!accounts->resumeSession(""));
    QVERIFY(!accounts->resumeSession(emailToken + "x"));
    // Lookup ignoring case, and the address staying unique, both survive the reopen too.
    QVERIFY(accounts->signInWithEmail("ME@example.com", "secret1").ok());
    QCOMPARE(accounts->linkEmail(accounts->createAnonymous().account->uid, "me@example.com", "secret1").error,
             int(AuthEmailAlreadyInUse));

    // Disabling an account stops its existing sessions from resuming.
    QVERIFY(accounts->setDisabled(linkedUid, true).ok());
    QVERIFY(!accounts->resumeSession(emailToken));
}

// Writes an account, a session and a reset mail, closes the store by leaving the scope, and then
// scans the raw files of the directory.
void TestAccounts::secretsNeverStoredInClear() {
    QTemporaryDir dir, outbox;
    std::string token, resetToken;
    const std::string password = "Unusual-Passw0rd";
    {
        auto accounts = openAccounts(dir.path());
        accounts->setOutboxDirectory(outbox.path().toStdString());
        QVERIFY(!linkedAccount(*accounts, "me@example.com", password).empty());
        token = accounts->signInWithEmail("me@example.com", password).sessionToken;
        QVERIFY(accounts->sendPasswordReset("me@example.com").ok());
        resetToken = lastMailToken(outbox.path());
        QVERIFY(!resetToken.empty());
    }
    const QByteArray disk = allBytes(dir.path());
    QVERIFY(disk.contains("me@example.com")); // the records are there...
    QVERIFY(!disk.contains(QByteArray::fromStdString(password)));
    // The password, the session token and the reset token never appear on disk; the session is
    // found instead by the SHA-256 hex of its token.
    QVERIFY(!disk.contains(QByteArray::fromStdString(token)));
    QVERIFY(!disk.contains(QByteArray::fromStdString(resetToken)));
    QVERIFY(disk.contains(QByteArray::fromStdString(crypto::sha256Hex(token))));
    // The password is kept as an scrypt string that names its own cost, here testCost's 1024, 8
    // and 1.
    QVERIFY(disk.contains("scrypt$1024$8$1$"));
}

void TestAccounts::deleteEndsSessionsThenNotifies() {
    QTemporaryDir dir;
    std::string token, uid;
    {
        auto accounts = openAccounts(dir.path());
        uid = linkedAccount(*accounts, "gone@example.com", "secret1");
        token = accounts->signInWithEmail("gone@example.com", "secret1").sessionToken;
        bool recordGoneWhenNotified = false;
        std::vector<std::string> deleted;
        // The callback looks the uid up from inside itself, which shows the record is already gone
        // when it runs.
        accounts->onDeleted([&](const std::string& d) {
            deleted.push_back(d);
            recordGoneWhenNotified = !accounts->account(d);
        });
        auto out = accounts->deleteAccount(uid);
        QVERIFY(out.ok());
        QCOMPARE(deleted, std::vector<std::string>{uid});
        QVERIFY(recordGoneWhenNotified);
        QVERIFY(!accounts->resumeSession(token));
        // Deleting again reports no such account and does not notify a second time.
        QCOMPARE(accounts->deleteAccount(uid).error, int(AuthUserNotFound));
        QCOMPARE(deleted.size(), size_t(1));
    }
    // After a reopen, the account, its session and its sign-in are all gone.
    auto accounts = openAccounts(dir.path());
    QVERIFY(!accounts->account(uid));
    QVERIFY(!accounts->resumeSession(token));
    QCOMPARE(accounts->signInWithEmail("gone@example.com", "secret1").error, int(AuthUserNotFound));
    // The address is free again.
    QVERIFY(!linkedAccount(*accounts, "gone@example.com", "secret1").empty());
}

// An address is locked after ten wrong passwords within 15 minutes. Failures are counted per
// address, whatever its case.
void TestAccounts::rateLimit() {
    VirtualClock clock;
    auto accounts = openAccounts({});
    accounts->setClock(&clock);
    QVERIFY(!linkedAccount(*accounts, "me@example.com", "secret1").empty());
    QVERIFY(!linkedAccount(*accounts, "other@example.com", "secret1").empty());

    // Failures land at 0, 10, ..., 90 s, and the loop leaves the clock at 100 s.
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(accounts->signInWithEmail("me@example.com", "wrong!!").error, int(AuthWrongPassword));
        clock.advance(10s);
    }
    // The eleventh attempt, at 100 s, is refused even with the right password, and so is the same
    // address in another case; a different account still signs in.
    QCOMPARE(accounts->signInWithEmail("me@example.com", "secret1").error, int(AuthTooManyRequests));
    QCOMPARE(accounts->signInWithEmail("ME@example.com", "wrong!!").error, int(AuthTooManyRequests));
    QVERIFY(accounts->signInWithEmail("other@example.com", "secret1").ok());

    // The first failure leaves the 15-minute window 15 minutes after it happened.
    clock.advance(15min - 101s);
    // At 100 + 900 - 101 = 899 s, the failure from 0 s is still inside the window, so the address
    // stays locked.
    QCOMPARE(accounts->signInWithEmail("me@example.com", "secret1").error, int(AuthTooManyRequests));
    // At 900 s that failure is exactly 15 minutes old and drops out, leaving nine, so the right
    // password gets through.
    clock.advance(1s);
    auto out = accounts->signInWithEmail("me@example.com", "secret1");
    QVERIFY2(out.ok(), out.message.c_str());

    // Success clears the count.
    for (int i = 0; i < 9; ++i)
        QCOMPARE(accounts->signInWithEmail("me@example.com", "wrong!!").error, int(AuthWrongPassword));
    // The failures from 10 s to 90 s are still inside 15 minutes here, so nine new ones would make
    // eighteen. This succeeds only because the success above cleared the count.
    QVERIFY(accounts->signInWithEmail("me@example.com", "secret1").ok());
}

void TestAccounts::rateLimitHoldsUnderConcurrencyAndRestart() {
    QTemporaryDir dir;
    VirtualClock clock;
    auto accounts = openAccounts(dir.path());
    accounts->setClock(&clock);
    QVERIFY(!linkedAccount(*accounts, "me@example.com", "secret1").empty());

    // Many wrong passwords at once: no more than the limit is ever checked.
    std::atomic<int> checked{0}, refused{0};
    std::vector<std::thread> threads;
    threads.reserve(16);
    // Sixteen threads with two attempts each make 32 wrong passwords at once.
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2; ++i) {
                const int error = accounts->signInWithEmail("me@example.com", "wrong!!").error;
                (error == AuthWrongPassword ? checked : refused)++;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    // Exactly 10 are checked against the password and the other 22 refused, so no race lets an
    // eleventh check through.
    QCOMPARE(checked.load(), 10);
    QCOMPARE(refused.load(), 22);

    // The window survives a restart.
    accounts.reset();
    accounts = openAccounts(dir.path());
    accounts->setClock(&clock);
    // After a restart at the same moment, the ten failures still lock the address; 15 minutes
    // later they have all dropped out.
    QCOMPARE(accounts->signInWithEmail("me@example.com", "secret1").error, int(AuthTooManyRequests));
    clock.advance(15min);
    QVERIFY(accounts->signInWithEmail("me@example.com", "secret1").ok());
    accounts.reset();
    accounts = openAccounts(dir.path());
    accounts->setClock(&clock);
    // Nine wrong passwords after the reopen still allow a sign-in, so the success before the
    // reopen cleared the count on disk too.
    for (int i = 0; i < 9; ++i)
        QCOMPARE(accounts->signInWithEmail("me@example.com", "wrong!!").error, int(AuthWrongPassword));
    QVERIFY(accounts->signInWithEmail("me@example.com", "secret1").ok());

    // A completed password reset starts a new window, also after a restart.
    for (int i = 0; i < 10; ++i)
        QCOMPARE(accounts->signInWithEmail("me@example.com", "wrong!!").error, int(AuthWrongPassword));
    QTemporaryDir outbox;
    accounts->setOutboxDirectory(outbox.path().toStdString());
    // The reset mail is sent and used while the address is locked by ten fresh failures.
    QVERIFY(accounts->sendPasswordReset("me@example.com").ok());
    QVERIFY(accounts->resetPassword(lastMailToken(outbox.path()), "secret2").ok());
    accounts.reset();
    accounts = openAccounts(dir.path());
    accounts->setClock(&clock);
    // After the reset and a restart, with no time passed, the new password signs in at once.
    QVERIFY(accounts->signInWithEmail("me@example.com", "secret2").ok());
}

// Nine failures, then 16 minutes, past the 15-minute window, then nine more. Only the newest nine
// count, under the limit of ten, so the right password still works.
void TestAccounts::oldWindowFailuresDoNotCount() {
    VirtualClock clock;
    auto accounts = openAccounts({});
    accounts->setClock(&clock);
    QVERIFY(!linkedAccount(*accounts, "me@example.com", "secret1").empty());
    for (int i = 0; i < 9; ++i)
        QCOMPARE(accounts->signInWithEmail("me@example.com", "wrong!!").error, int(AuthWrongPassword));
    clock.advance(16min);
    for (int i = 0; i < 9; ++i)
        QCOMPARE(accounts->signInWithEmail("me@example.com", "wrong!!").error, int(AuthWrongPassword));
    QVERIFY(accounts->signInWithEmail("me@example.com", "secret1").ok());
}

void TestAccounts::passwordResetMail() {
    QTemporaryDir dir, outbox;
    std::string token;
    {
        auto accounts = openAccounts(dir.path());
        accounts->setOutboxDirectory(outbox.path().toStdString());
        const std::string uid = linkedAccount(*accounts, "Me@example.com", "secret1");
        // The reset is asked for with the address in another case, and the mail goes to the
        // address as stored.
        QVERIFY(accounts->sendPasswordReset("me@EXAMPLE.com").ok());
        QCOMPARE(mailFiles(outbox.path()).size(), 1);
        QString text;
        token = lastMailToken(outbox.path(), &text);
        QVERIFY(!token.empty());
        QVERIFY(text.startsWith("To: Me@example.com\nSubject: "));
        QVERIFY(!text.contains("secret1"));
        // The mode of the link matters: a reset token verifies nothing.
        QCOMPARE(accounts->applyVerificationToken(token).error, int(AuthInvalidActionCode));
        // A password that is too weak is refused, and, as the reopen below shows, it leaves the
        // token usable.
        QCOMPARE(accounts->resetPassword(token, "short").error, int(AuthWeakPassword));
    }
    // The token outlives a restart; a weak password did not use it up.
    auto accounts = openAccounts(dir.path());
    auto out = accounts->resetPassword(token, "brand-new");
    QVERIFY2(out.ok(), out.message.c_str());
    // A token works once: the second reset with it reports an invalid action code.
    QCOMPARE(accounts->resetPassword(token, "another-one").error, int(AuthInvalidActionCode));
    QCOMPARE(accounts->signInWithEmail("me@example.com", "secret1").error, int(AuthWrongPassword));
    QVERIFY(accounts->signInWithEmail("me@example.com", "brand-new").ok());
}

void TestAccounts::verificationMail() {
    QTemporaryDir outbox;
    auto accounts = openAccounts({});
    accounts->setOutboxDirectory(outbox.path().toStdString());
    const std::string uid = linkedAccount(*accounts, "me@example.com", "secret1");
    QVERIFY(accounts->sendEmailVerification(uid).ok());
    // Two requests give two mails; the newest mail's token is the one used.
    QVERIFY(accounts->sendEmailVerification(uid).ok());
    QCOMPARE(mailFiles(outbox.path()).size(), 2);
    const std::string token = lastMailToken(outbox.path());
    // A verification token cannot reset a password.
    QCOMPARE(accounts->resetPassword(token, "brand-new").error, int(AuthInvalidActionCode));
    QVERIFY(!accounts->account(uid)->emailVerified);
    auto out = accounts->applyVerificationToken(token);
    QVERIFY2(out.ok(), out.message.c_str());
    QVERIFY(out.account->emailVerified);
    QVERIFY(accounts->account(uid)->emailVerified);
    // The second apply of the same token is invalid, while the account stays verified.
    QCOMPARE(accounts->applyVerificationToken(token).error, int(AuthInvalidActionCode));
    QVERIFY(accounts->signInWithEmail("me@example.com", "secret1").account->emailVerified);
}

// With no outbox directory set, both mail calls fail with an internal error.
void TestAccounts::mailWithoutOutboxFails() {
    auto accounts = openAccounts({});
    const std::string uid = linkedAccount(*accounts, "me@example.com", "secret1");
    QCOMPARE(accounts->sendPasswordReset("me@example.com").error, int(AuthInternalError));
    QCOMPARE(accounts->sendEmailVerification(uid).error, int(AuthInternalError));
}

// Links live for less than an hour: 59 minutes works, and exactly 60 is already expired, for reset
// and verification alike.
void TestAccounts::mailLinkLifetime_data() {
    QTest::addColumn<bool>("reset");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("error");
    QTest::newRow("reset within the hour") << true << 59 << int(AuthOk);
    QTest::newRow("reset at the hour") << true << 60 << int(AuthExpiredActionCode);
    QTest::newRow("reset a day later") << true << 24 * 60 << int(AuthExpiredActionCode);
    QTest::newRow("verification within the hour") << false << 59 << int(AuthOk);
    QTest::newRow("verification at the hour") << false << 60 << int(AuthExpiredActionCode);
}

void TestAccounts::mailLinkLifetime() {
    QFETCH(bool, reset);
    QFETCH(int, minutes);
    QFETCH(int, error);
    QTemporaryDir outbox;
    VirtualClock clock;
    auto accounts = openAccounts({});
    accounts->setClock(&clock);
    // The virtual clock moves only when the test advances it, so the token's age is exactly the
    // row's minutes.
    accounts->setOutboxDirectory(outbox.path().toStdString());
    const std::string uid = linkedAccount(*accounts, "me@example.com", "secret1");
    QVERIFY(reset ? accounts->sendPasswordReset("me@example.com").ok()
                  : accounts->sendEmailVerification(uid).ok());
    const std::string token = lastMailToken(outbox.path());
    clock.advance(std::chrono::minutes(minutes));
    auto use = [&] {
        return reset ? accounts->resetPassword(token, "brand-new") : accounts->applyVerificationToken(token);
    };
    // Checking a reset token reports the same code that using it does.
    if (reset)
        QCOMPARE(accounts->checkPasswordResetToken(token).error, error);
    QCOMPARE(use().error, error);
    // An expired link keeps saying so; a used one is gone.
    QCOMPARE(use().error, error == AuthOk ? int(AuthInvalidActionCode) : error);
    // Only a successful verification row verifies the account, and only a successful reset row
    // changes the password.
    QCOMPARE(accounts->account(uid)->emailVerified, !reset && error == AuthOk);
    QCOMPARE(accounts->signInWithEmail("me@example.com", "brand-new").ok(), reset && error == AuthOk);
}

void TestAccounts::resetEndsEverySessionOfTheAccount() {
    QTemporaryDir dir, outbox;
    std::string first, second, other, token;
    {
        auto accounts = openAccounts(dir.path());
        accounts->setOutboxDirectory(outbox.path().toStdString());
        QVERIFY(!linkedAccount(*accounts, "me@example.com", "secret1").empty());
        QVERIFY(!linkedAccount(*accounts, "you@example.com", "secret2").empty());
        first = accounts->signInWithEmail("me@example.com", "secret1").sessionToken;
        second = accounts->signInWithEmail("me@example.com", "secret1").sessionToken;
        other = accounts->signInWithEmail("you@example.com", "secret2").sessionToken;
        QVERIFY(accounts->sendPasswordReset("me@example.com").ok());
        token = lastMailToken(outbox.path());
        // Checking a reset link tells whose it is and uses nothing up.
        const AuthOutcome checked = accounts->checkPasswordResetToken(token);
        QVERIFY(checked.ok());
        QCOMPARE(checked.account->email, std::string("me@example.com"));
        QVERIFY(accounts->resumeSession(first));
        // The reset ends both sessions of the reset account, each from a separate sign-in, while
        // the other account's session goes on.
        QVERIFY(accounts->resetPassword(token, "brand-new").ok());
        QVERIFY(!accounts->resumeSession(first));
        QVERIFY(!accounts->resumeSession(second));
        QVERIFY(accounts->resumeSession(other));
    }
    // Ended on disk too.
    auto accounts = openAccounts(dir.path());
    // After reopening, the ended sessions stay ended on disk.
    QVERIFY(!accounts->resumeSession(first));
    QVERIFY(accounts->resumeSession(other));
    QVERIFY(accounts->signInWithEmail("me@example.com", "brand-new").ok());
}

// A time after the sign-in such as "30d", "30d+1s" or "30d-1s".
std::chrono::seconds afterSignIn(const QString& text) {
    const QStringList parts = text.split(QRegularExpression("(?=[+-])"));
    std::chrono::seconds total = std::chrono::days(parts[0].chopped(1).toInt());
    if (parts.size() > 1)
        total += std::chrono::seconds(parts[1].chopped(1).toInt());
    return total;
}

void TestAccounts::sessionsEndWhenIdle_data() {
    QTest::addColumn<bool>("anonymous");
    QTest::addColumn<int>("limitDays");
    // Each step uses the session at that time after the sign-in, or reopens the store at that time.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("lastValid");
    QTest::newRow("fresh") << false << 30 << QStringList{"0d"} << true;
    // At 30 days minus 1 s since the last use a session is alive; at 30 days plus 1 s it has
    // ended.
    QTest::newRow("just under the limit") << false << 30 << QStringList{"30d-1s"} << true;
    QTest::newRow("just over the limit") << false << 30 << QStringList{"30d+1s"} << false;
    // Used at day 20, the session has been idle only 20 days by day 40.
    QTest::newRow("renewed by use") << false << 30 << QStringList{"20d", "40d"} << true;
    QTest::newRow("idle past the limit after the last use")
        << false << 30 << QStringList{"20d", "50d+1s"} << false;
    // Each use comes 25 days after the one before, inside the 30-day limit, so the session keeps
    // renewing.
    QTest::newRow("anonymous, renewed by use") << true << 30 << QStringList{"25d", "50d", "75d"} << true;
    QTest::newRow("anonymous, idle") << true << 30 << QStringList{"25d", "55d+1s"} << false;
    // The reopen at day 25 keeps the use made at day 20, so day 45 is only 25 days idle.
    QTest::newRow("a renewal survives a restart")
        << false << 30 << QStringList{"20d", "restart@25d", "45d"} << true;
    // A reopen at day 20 counts as no use, so 30 days and 1 s after the sign-in the session has
    // ended.
    QTest::newRow("the sign-in survives a restart")
        << true << 30 << QStringList{"restart@20d", "30d+1s"} << false;
    // With a one-day limit, one day and a second of idling ends the session.
    QTest::newRow("a shorter limit") << false << 1 << QStringList{"1d+1s"} << false;
}

// A session lives as long as it is used within the limit; past it, it has ended for good.
void TestAccounts::sessionsEndWhenIdle() {
    QFETCH(bool, anonymous);
    QFETCH(int, limitDays);
    QFETCH(QStringList, steps);
    QFETCH(bool, lastValid);
    QTemporaryDir dir;
    VirtualClock clock;
    // Taken before the account is created. The clock does not move until the steps, so this is the
    // sign-in time.
    const TimePoint signIn = clock.now();
    auto open = [&] {
        auto accounts = openAccounts(dir.path(), testCost, &clock);
        // The limit is set again on every open, reopens included.
        if (accounts)
            accounts->setSessionIdleLimit(std::chrono::days(limitDays));
        return accounts;
    };
    auto accounts = open();
    std::string token, uid;
    if (anonymous) {
        auto created = accounts->createAnonymous();
        token = created.sessionToken;
        uid = created.account->uid;
    } else {
        uid = linkedAccount(*accounts, "me@example.com", "secret1");
        token = accounts->signInWithEmail("me@example.com", "secret1").sessionToken;
    }
    QVERIFY(!token.empty());
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QString restart = QStringLiteral("restart@");
        // Each step sets the clock to an absolute time after the sign-in; "restart@" is stripped
        // before parsing.
        clock.set(signIn + afterSignIn(QString(steps[i]).remove(restart)));
        if (steps[i].startsWith(restart)) {
            accounts.reset();
            accounts = open();
            continue;
        }
        const bool last = i == steps.size() - 1;
        const auto resumed = accounts->resumeSession(token);
        // Every step before the last must still resume; only the last step's result depends on the
        // row.
        QCOMPARE(resumed.has_value(), last ? lastValid : true);
        if (resumed)
            QCOMPARE(resumed->uid, uid);
    }
    if (lastValid)
        return;
    // An ended session stays ended, also after a restart; the account itself is kept.
    accounts.reset();
    accounts = open();
    QVERIFY(!accounts->resumeSession(token));
    QVERIFY(accounts->account(uid));
    if (!anonymous)
        QVERIFY(accounts->signInWithEmail("me@example.com", "secret1").ok());
}

// Sessions written before their last use was stored count as used when the store is first opened
// after the upgrade, and only then.
void TestAccounts::sessionsStoredWithoutTheirUseCountFromTheUpgrade() {
    QTemporaryDir dir;
    VirtualClock clock;
    std::string token, uid;
    {
        auto accounts = openAccounts(dir.path(), testCost, &clock);
        auto created = accounts->createAnonymous();
        token = created.sessionToken;
        uid = created.account->uid;
    }
    {
        std::string error;
        // The first store was closed when its scope ended, so LevelDB's lock on the directory is
        // free for this direct open.
        auto db = openLeveldb(dir.path().toStdString(), &error);
        QVERIFY2(db, error.c_str());
        // Overwrites the session's record, keyed by the SHA-256 hex of its token, with a document
        // that holds only the uid and no last-use time.
        QVERIFY(db->Put(leveldb::WriteOptions(), "session/" + crypto::sha256Hex(token),
                        docs::toJson(docs::Map{{"uid", uid}}))
                    .ok());
    }
    // The session is 100 days old, yet it still resumes on the first open after the rewrite.
    clock.advance(std::chrono::days(100));
    const TimePoint upgrade = clock.now();
    auto accounts = openAccounts(dir.path(), testCost, &clock);
    QVERIFY(accounts);
    QCOMPARE(accounts->resumeSession(token)->uid, uid);
    // A later start is no use: the idle time still counts from the upgrade.
    accounts.reset();
    // Reopened at day 20. At day 30 plus 1 s, only 10 days and 1 s after that reopen, the session
    // has still ended, with the default idle limit this test expects to be 30 days.
    clock.set(upgrade + std::chrono::days(20));
    accounts = openAccounts(dir.path(), testCost, &clock);
    clock.set(upgrade + std::chrono::days(30) + 1s);
    QVERIFY(!accounts->resumeSession(token));
}

// A store opened with cost 2048, 4, 2 still verifies a password hashed at 1024, 8, 1, because each
// stored string names its own cost.
void TestAccounts::hashFromAnotherCostStillVerifies() {
    QTemporaryDir dir;
    {
        auto accounts = openAccounts(dir.path(), {1u << 10, 8, 1});
        QVERIFY(!linkedAccount(*accounts, "me@example.com", "secret1").empty());
    }
    auto accounts = openAccounts(dir.path(), {1u << 11, 4, 2});
    QVERIFY(accounts->signInWithEmail("me@example.com", "secret1").ok());
    QCOMPARE(accounts->signInWithEmail("me@example.com", "secret2").error, int(AuthWrongPassword));

    // The hash string begins with its scheme and cost, here scrypt$2048$4$2$.
    auto stored = crypto::hashPassword("pw", {1u << 11, 4, 2});
    QVERIFY(stored && stored->starts_with("scrypt$2048$4$2$"));
    QVERIFY(crypto::verifyPassword("pw", *stored));
    QVERIFY(*stored != *crypto::hashPassword("pw", {1u << 11, 4, 2})); // fresh salt each time
}

void TestAccounts::malformedHashNeverMatches_data() {
    QTest::addColumn<QString>("stored");
    // A good hash split on '$' gives six parts: scheme, N, r, p, salt and hash, at indices 0 to 5.
    // with() swaps one part for a bad value.
    auto good = QString::fromStdString(*crypto::hashPassword("pw", testCost));
    QStringList parts = good.split('$');
    auto with = [&](int index, const QString& value) {
        QStringList p = parts;
        p[index] = value;
        return p.join('$');
    };
    QTest::newRow("empty") << "";
    QTest::newRow("other scheme") << with(0, "bcrypt");
    // Only the first five parts, with the hash dropped.
    QTest::newRow("missing part") << QStringList(parts.mid(0, 5)).join('$');
    QTest::newRow("extra part") << good + "$x";
    QTest::newRow("N not a power of two") << with(1, "1000");
    QTest::newRow("N zero") << with(1, "0");
    QTest::newRow("N not a number") << with(1, "1k");
    QTest::newRow("r zero") << with(2, "0");
    QTest::newRow("r negative") << with(2, "-8");
    // 1099511627776 is 2 to the 40th, a power of two, so only the memory bound can reject it.
    QTest::newRow("memory beyond any limit") << with(1, "1099511627776");
    QTest::newRow("salt not base64") << with(4, "!!!!");
    QTest::newRow("hash too short") << with(5, "AAAA");
    // Same length, with the last four base64 characters changed, so the hash is well formed but
    // does not match "pw".
    QTest::newRow("hash of another password") << with(5, parts[5].left(parts[5].size() - 4) + "AAA=");
}

void TestAccounts::malformedHashNeverMatches() {
    QFETCH(QString, stored);
    QVERIFY(!crypto::verifyPassword("pw", stored.toStdString()));
}

// Each row names the write that gets held: renewing a used session's time, ending an expired
// session, or counting a failed sign-in.
void TestAccounts::bookkeepingWriteHoldsUpNoOtherCall_data() {
    QTest::addColumn<QString>("write");
    QTest::newRow("a session's hourly use") << "use";
    QTest::newRow("an expired session") << "expired";
    QTest::newRow("a failed sign-in") << "failed";
}

// While one call's bookkeeping waits for its sync, another session's calls are let in: every
// call's identity check goes on.
void TestAccounts::bookkeepingWriteHoldsUpNoOtherCall() {
    QFETCH(QString, write);
    QTemporaryDir dir;
    VirtualClock clock;
    auto accounts = openAccounts(dir.path(), testCost, &clock);
    // Under the one-day limit, 25 hours ends the token's session, while 2 hours leaves it alive
    // with a use to write.
    accounts->setSessionIdleLimit(std::chrono::days(1));
    WriteGate gate;
    accounts->beforeWrite([&gate] { gate.pass(); });
    const std::string uid = linkedAccount(*accounts, "me@example.com", "secret1");
    const std::string token = accounts->signInWithEmail("me@example.com", "secret1").sessionToken;
    QVERIFY(!token.empty());
    clock.advance(write == QLatin1String("expired") ? std::chrono::hours(25) : std::chrono::hours(2));
    const auto other = accounts->createAnonymous(); // new: its use needs no write
    QVERIFY(other.ok());

    // Armed only now, so the setup's writes above pass untouched.
    gate.arm();
    std::thread held([&] {
        if (write == QLatin1String("failed"))
            (void)accounts->signInWithEmail("me@example.com", "wrong1");
        else
            (void)accounts->resumeSession(token);
    });
    // Waits until the held thread is blocked inside its write before starting the other call.
    QVERIFY(gate.waitUntilHeld());
    std::atomic<bool> served = false;
    std::thread call([&] {
        // Both another session's resume and an account lookup must finish within 20 s while the
        // first write is still held.
        served =
            accounts->resumeSession(other.sessionToken).has_value() && accounts->account(uid).has_value();
    });
    const bool servedWhileHeld = QTest::qWaitFor([&] { return served.load(); }, 20000);
    gate.release();
    held.join();
    call.join();
    QVERIFY(servedWhileHeld);
    // After release the session is still valid, except in the expired row.
    QCOMPARE(accounts->resumeSession(token).has_value(), write != QLatin1String("expired"));
}

// A session signed out while its use is being written is gone on disk too: the late write does
// not bring it back.
void TestAccounts::sessionEndedDuringItsUseWriteStaysEnded() {
    QTemporaryDir dir;
    VirtualClock clock;
    auto accounts = openAccounts(dir.path(), testCost, &clock);
    WriteGate gate;
    accounts->beforeWrite([&gate] { gate.pass(); });
    const std::string token = accounts->createAnonymous().sessionToken;
    // Two hours on, resuming the session writes its use, and the gate holds that write.
    clock.advance(std::chrono::hours(2));
    gate.arm();
    std::thread held([&] { (void)accounts->resumeSession(token); });
    QVERIFY(gate.waitUntilHeld());
    std::atomic<bool> ended = false;
    std::thread signOut([&] {
        accounts->endSession(token);
        ended = true;
    });
    // The sign-out may wait for the write; it is let go after a moment either way.
    (void)QTest::qWaitFor([&] { return ended.load(); }, 300);
    gate.release();
    held.join();
    signOut.join();
    accounts.reset();
    // Reopened so that the check reads what reached disk.
    accounts = openAccounts(dir.path(), testCost, &clock);
    QVERIFY(!accounts->resumeSession(token));
}

void TestAccounts::anAccountsWriteHoldsUpNoOtherSignIn_data() {
    QTest::addColumn<QString>("call");
    QTest::newRow("an anonymous sign-in") << "anonymous";
    QTest::newRow("a sign-out") << "signOut";
    QTest::newRow("a deletion") << "delete";
    QTest::newRow("a reset mail") << "resetMail";
    QTest::newRow("a disabled account") << "disable";
}

// While one account's synced write waits for the disk, another account's session signs in: no
// write is made under the accounts' lock. The held call is answered only once its write is done.
void TestAccounts::anAccountsWriteHoldsUpNoOtherSignIn() {
    QFETCH(QString, call);
    QTemporaryDir dir;
    QTemporaryDir outbox;
    auto accounts = openAccounts(dir.path());
    accounts->setOutboxDirectory(outbox.path().toStdString());
    WriteGate gate;
    accounts->beforeWrite([&gate] { gate.pass(); });
    const std::string uid = linkedAccount(*accounts, "me@example.com", "secret1");
    const std::string token = accounts->signInWithEmail("me@example.com", "secret1").sessionToken;
    // An anonymous session on a different account, which must get in while the first account's
    // write is held.
    const auto other = accounts->createAnonymous();
    QVERIFY(!uid.empty() && !token.empty() && other.ok());

    // Armed after setup, so the write held is the one made by the call below.
    gate.arm();
    std::atomic<bool> answered = false;
    std::thread held([&] {
        if (call == QLatin1String("anonymous"))
            QVERIFY(accounts->createAnonymous().ok());
        else if (call == QLatin1String("signOut"))
            accounts->endSession(token);
        else if (call == QLatin1String("delete"))
            QVERIFY(accounts->deleteAccount(uid).ok());
        else if (call == QLatin1String("resetMail"))
            QVERIFY(accounts->sendPasswordReset("me@example.com").ok());
        else
            QVERIFY(accounts->setDisabled(uid, true).ok());
        answered = true;
    });
    QVERIFY(gate.waitUntilHeld());
    std::atomic<bool> signedIn = false;
    std::thread signIn([&] { signedIn = accounts->resumeSession(other.sessionToken).has_value(); });
    const bool signedInWhileHeld = QTest::qWaitFor([&] { return signedIn.load(); }, 20000);
    // Read before release: the held call must not have returned yet, since it answers only after
    // its write.
    const bool answeredWhileHeld = answered.load();
    gate.release();
    held.join();
    signIn.join();
    QVERIFY(signedInWhileHeld);
    QVERIFY(!answeredWhileHeld);
    QVERIFY(answered.load());
}

void TestAccounts::addressesFromAnEarlierCheckStillSignIn_data() {
    QTest::addColumn<QString>("email");
    QTest::newRow("an apostrophe") << "o'brien@example.org";
    QTest::newRow("a comma") << "ann,lee@example.org";
    QTest::newRow("a colon") << "ann:lee@example.org";
    QTest::newRow("a leading hyphen") << "-ann@example.org";
    QTest::newRow("an underscore in the domain") << "ann@mail_host.example.org";
}

// An account stored with an address that an earlier check let in, whatever today's check says,
// signs in and gets its reset mail: both look the address up as typed.
void TestAccounts::addressesFromAnEarlierCheckStillSignIn() {
    QFETCH(QString, email);
    QTemporaryDir dir;
    {
        std::string error;
        auto db = openLeveldb(dir.path().toStdString(), &error);
        QVERIFY2(db, error.c_str());
        const auto hash = crypto::hashPassword("secret1", testCost);
        QVERIFY(hash);
        // Written straight into LevelDB under key account/earlier, so the uid is "earlier" and the
        // address never passed today's check on linking.
        QVERIFY(db->Put(leveldb::WriteOptions(), "account/earlier",
                        docs::toJson(docs::Map{{"email", email.toStdString()},
                                               {"anonymous", false},
                                               {"emailVerified", true},
                                               {"disabled", false},
                                               {"password", *hash}}))
                    .ok());
    }
    auto accounts = openAccounts(dir.path());
    QVERIFY(accounts);
    QTemporaryDir outbox;
    accounts->setOutboxDirectory(outbox.path().toStdString());
    // The upper-cased address finds the stored one, because sign-in ignores case.
    const AuthOutcome signedIn = accounts->signInWithEmail(email.toUpper().toStdString(), "secret1");
    QVERIFY2(signedIn.ok(), signedIn.message.c_str());
    QCOMPARE(signedIn.account->uid, std::string("earlier"));
    // The reset mail is also sent for the address exactly as stored.
    QVERIFY(accounts->sendPasswordReset(email.toStdString()).ok());
    QCOMPARE(mailFiles(outbox.path()).size(), 1);
}

// QTEST_GUILESS_MAIN builds a QCoreApplication, since these tests need no GUI.
QTEST_GUILESS_MAIN(TestAccounts)
#include "tst_accounts.moc"
