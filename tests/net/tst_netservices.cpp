// The network host's services and the app's adapters, in one process over a loopback port:
// identity from the session only, the per-address limits, listener results that carry only what
// changed, listeners that survive a lost host, the protocol handshake, and the rule that plain text
// stays on loopback.

#include "backend/Host.h"
#include "net/Wire.h"
#include "net/proto/accounts.grpc.pb.h"
#include "net/proto/documents.grpc.pb.h"
#include "net/proto/functions.grpc.pb.h"
#include "net/proto/handshake.grpc.pb.h"
#include "net/server/ListenHub.h"
#include "net/server/NetServer.h"
#include "platform/CallableFunctions.h"
#include "platform/HostStatus.h"
#include "platform/Preferences.h"
#include "platform/net/NetAuthService.h"
#include "platform/net/NetConnection.h"
#include "platform/net/NetDocumentStore.h"
#include "platform/net/NetFunctions.h"
#include "tests/net/LoopbackClient.h"
#include "tests/net/WordListFile.h"
#include "tests/support/TestMain.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <grpcpp/grpcpp.h>
#include <map>
#include <mutex>
#include <thread>

namespace pb = lexaro::net;
using namespace std::chrono_literals;

// A collection and a document that any signed-in player may read.
const std::string kRooms = "newleaderboardarray/leaderboardarray/leaderboardarray";
const std::string kDone = "testRatingDelta/burst";
// How long a test waits for a large body (megabytes, compressed and decoded on both sides) to
// arrive. It takes seconds here and over a minute in a sanitizer build on a loaded machine; the
// bound only keeps a lost delivery from hanging the run.
constexpr int kLargeBodyWaitMs = 240000; // under Qt Test's five minutes for a test function

namespace {

// A host of another protocol: it answers the handshake with `version`.
class OtherHandshake final : public pb::Handshake::Service {
public:
    explicit OtherHandshake(uint32_t version) : version_(version) {}
    grpc::Status Hello(grpc::ServerContext*, const pb::Protocol*, pb::Protocol* reply) override {
        reply->set_version(version_);
        return grpc::Status::OK;
    }

private:
    uint32_t version_;
};

// `count` small maps: a document as slow to decode as a large game's results.
docs::List entryList(int count) {
    docs::List entries;
    for (int i = 0; i < count; ++i)
        entries.push_back(docs::Map{{"word", "word" + std::to_string(i)}, {"value", i}});
    return entries;
}

// Keeps the first result each target gets.
class FirstResults final : public net::ListenSink {
public:
    void send(uint64_t target, net::ListenBody body) override {
        std::lock_guard lock(mutex_);
        if (!first_.count(target))
            first_[target].ParseFromString(*body);
    }
    std::map<uint64_t, pb::ListenResponse> taken() {
        std::lock_guard lock(mutex_);
        return first_;
    }

private:
    std::mutex mutex_;
    std::map<uint64_t, pb::ListenResponse> first_;
};

// Keeps every result, to be waited for.
class AllResults final : public net::ListenSink {
public:
    void send(uint64_t target, net::ListenBody body) override {
        std::lock_guard lock(mutex_);
        bodies_.push_back(std::move(body));
        targets_.push_back(target);
        arrived_.notify_all();
    }
    // The first `n` results once they are there; fewer if they never come.
    std::vector<net::ListenBody> first(size_t n) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, std::chrono::seconds(60), [&] { return bodies_.size() >= n; });
        return {bodies_.begin(), bodies_.begin() + std::ptrdiff_t(std::min(n, bodies_.size()))};
    }
    // The results so far, in the order they came.
    std::vector<net::ListenBody> all() {
        std::lock_guard lock(mutex_);
        return bodies_;
    }
    // The targets of the results so far, in the order they came.
    std::vector<uint64_t> targets() {
        std::lock_guard lock(mutex_);
        return targets_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<net::ListenBody> bodies_;
    std::vector<uint64_t> targets_;
};

// A state that one thread waits for and another reaches.
class Flag {
public:
    void set() {
        std::lock_guard lock(mutex_);
        set_ = true;
        changed_.notify_all();
    }
    // Gives up after a minute, so that a fault fails the test instead of hanging it.
    bool wait() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return set_; });
    }
    void waitUnbounded() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return set_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;
};

// The store with one document's listener calls held: a call to it, once `hold` is set, waits in the
// committing thread until `release`, as a slow delivery does; removing a listener is told.
class HeldStore final : public backend::Store {
public:
    explicit HeldStore(const std::string& held) : inner_(backend::Store::inMemory()), held_(held) {}
    ~HeldStore() override { release(); }

    void hold() { holding_ = true; }
    void release() {
        holding_ = false;
        released_.set();
    }
    Flag calling;  // a held call began
    Flag removing; // removeListener was called

    using backend::Store::commit;
    std::optional<docs::Map> get(const std::string& path, backend::Status* status) const override {
        return inner_->get(path, status);
    }
    std::vector<backend::Document> query(const backend::Query& query,
                                         backend::Status* status) const override {
        return inner_->query(query, status);
    }
    backend::Status commit(const std::vector<backend::Write>& writes) override {
        return inner_->commit(writes);
    }
    ListenerId listenDocument(const std::string& path, DocumentListener listener,
                              backend::Status* status) override {
        if (path != held_)
            return inner_->listenDocument(path, std::move(listener), status);
        return inner_->listenDocument(
            path,
            [this, listener = std::move(listener)](const std::optional<docs::Map>& data) {
                if (holding_) {
                    calling.set();
                    released_.waitUnbounded(); // the test releases it whatever it finds
                }
                listener(data);
            },
            status);
    }
    ListenerId listenQuery(const backend::Query& query, QueryListener listener,
                           backend::Status* status) override {
        return inner_->listenQuery(query, std::move(listener), status);
    }
    void removeListener(ListenerId id) override {
        removing.set();
        inner_->removeListener(id);
    }

private:
    const std::unique_ptr<backend::Store> inner_;
    const std::string held_;
    std::atomic<bool> holding_{false};
    Flag released_;
};

// Lets results pass while open; once closed, holds the thread that sends one inside its send, so
// that changes queue up behind it.
class GateSink final : public net::ListenSink {
public:
    void send(uint64_t, net::ListenBody) override {
        std::unique_lock lock(mutex_);
        held_ = !open_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
        ++passed_;
        changed_.notify_all();
    }
    void close() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Whether `n` results passed; whether a sending thread came to the closed gate.
    bool passed(int n) {
        return waitFor([&] { return passed_ >= n; });
    }
    bool held() {
        return waitFor([&] { return held_; });
    }

private:
    template <class Reached> bool waitFor(Reached reached) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), reached);
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
    bool held_ = false;
    int passed_ = 0;
};

} // namespace

class TestNetServices : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(dir_.isValid());
        const QString words = dir_.filePath(QStringLiteral("words.txt"));
        const char* const kWords[] = {"cat", "dog", "bird", "fish", "zebra", "quiz", "jump"};
        QVERIFY(tests::writeWordList(words, kWords));
        backend::HostOptions options;
        options.wordListPath = words.toStdString();
        options.scrypt = backend::ScryptCost{1024, 8, 1};
        options.schedule = false;
        options.seed = 3;
        std::string error;
        host_ = backend::Host::start(options, clock_, &error);
        QVERIFY2(host_, error.c_str());
        host_->accounts().setClock(&clock_); // sessions age on the test's time
        serverOptions_ = net::ServerOptions{};
        serverOptions_.listen = "127.0.0.1:0";
        serverOptions_.anonymousSignInsPerWindow = 2;
        serverOptions_.failedSignInsPerWindow = 2;
        startServer();
    }

    void cleanup() {
        server_.reset();
        host_.reset();
    }

    void identityComesFromTheSession_data() {
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("claim"); // what the payload says about who calls
        QTest::addColumn<int>("code");
        const int unauthenticated = int(grpc::StatusCode::UNAUTHENTICATED);
        QTest::newRow("own session, another player's name") << "valid"
                                                            << "username" << 0;
        QTest::newRow("own session, another player's id") << "valid"
                                                          << "uid" << int(backend::Code::InvalidArgument);
        QTest::newRow("no session") << "none"
                                    << "username" << int(backend::Code::Unauthenticated);
        QTest::newRow("forged token") << "forged"
                                      << "username" << unauthenticated;
        QTest::newRow("ended session") << "ended"
                                       << "username" << unauthenticated;
        QTest::newRow("session idle past the limit") << "idle"
                                                     << "username" << unauthenticated;
    }

    // A call acts only as the session's player, whatever the payload names; a token the host did
    // not issue, or one whose session ended or went unused too long, is refused.
    void identityComesFromTheSession() {
        QFETCH(QString, session);
        QFETCH(QString, claim);
        QFETCH(int, code);
        const auto self = signInAnonymously();
        const auto other = signInAnonymously();
        std::optional<std::string> token;
        if (session == QLatin1String("valid"))
            token = self.session_token();
        else if (session == QLatin1String("forged"))
            token = std::string(43, 'A');
        else if (session == QLatin1String("ended")) {
            token = self.session_token();
            QVERIFY(tests::endSession(port_, *token));
        } else if (session == QLatin1String("idle")) {
            token = self.session_token();
            clock_.advance(std::chrono::days(backend::kDefaultSessionIdleDays) + 1min);
        }

        host_->runDue(); // a game runs
        grpc::ClientContext context;
        if (token)
            context.AddMetadata(net::kSessionKey, *token);
        pb::CallRequest request;
        request.set_name("submitWordThree");
        request.set_has_data(true);
        docs::Map payload{{"purpose", "wordsubmissionupdated"}, {"word", "cat"}};
        payload[claim.toStdString()] = claim == QLatin1String("uid") ? other.account().uid() : "impostor";
        request.set_data(net::encode(payload));
        pb::CallReply reply;
        const grpc::Status status = functions()->Call(&context, request, &reply);
        QCOMPARE(status.ok() ? reply.code() : int(status.error_code()), code);

        // Only the caller joined the game, under its own name.
        const auto joined = host_->store().get("lastonline/" + self.account().uid());
        QCOMPARE(joined.has_value(), code == 0);
        if (joined)
            QVERIFY(docs::textOr(*joined, "username") != "impostor");
        QVERIFY(!host_->store().get("lastonline/" + other.account().uid()));
    }

    void addressLimits_data() {
        QTest::addColumn<bool>("anonymous");
        QTest::newRow("anonymous sign-ins") << true;
        QTest::newRow("failed sign-ins") << false;
    }

    // An address gets a bounded number of new anonymous accounts and of failed sign-ins; past
    // them even a right password is turned away for a while.
    void addressLimits() {
        QFETCH(bool, anonymous);
        auto signIn = [&](const std::string& password) {
            grpc::ClientContext context;
            pb::Credential credential;
            credential.set_email("ann@example.org");
            credential.set_password(password);
            pb::AuthReply reply;
            return accounts()->SignIn(&context, credential, &reply).ok() ? reply.error() : -1;
        };
        if (anonymous) {
            QCOMPARE(signInAnonymously().error(), 0);
            QCOMPARE(signInAnonymously().error(), 0);
            QCOMPARE(signInAnonymously().error(), int(backend::AuthTooManyRequests));
        } else {
            const auto created = host_->accounts().createAnonymous();
            QVERIFY(
                host_->accounts().linkEmail(created.account->uid, "ann@example.org", "right-password").ok());
            QCOMPARE(signIn("wrong-password"), int(backend::AuthWrongPassword));
            QCOMPARE(signIn("wrong-password"), int(backend::AuthWrongPassword));
            QCOMPARE(signIn("right-password"), int(backend::AuthTooManyRequests));
        }
        clock_.advance(2h);
        QCOMPARE(anonymous ? signInAnonymously().error() : signIn("right-password"), 0);
    }

    // After a target's first result, a listener stream carries only the documents that changed.
    void listenersCarryOnlyChanges() {
        for (const char* id : {"a", "b", "c"})
            QVERIFY(host_->store().set(kRooms + "/" + id, docs::Map{{"n", 1}}).ok());
        auto stub = pb::Documents::NewStub(channel());
        grpc::ClientContext context;
        context.AddMetadata(net::kSessionKey, signInAnonymously().session_token());
        auto stream = stub->Listen(&context);
        pb::ListenRequest add;
        add.mutable_add()->set_target_id(7);
        add.mutable_add()->mutable_query()->set_collection(kRooms);
        QVERIFY(stream->Write(add));
        pb::ListenResponse response;
        QVERIFY(stream->Read(&response));
        QCOMPARE(response.target_id(), uint64_t(7));
        QVERIFY(response.query().reset());
        QCOMPARE(response.query().changed_size(), 3);

        QVERIFY(host_->store().set(kRooms + "/b", docs::Map{{"n", 2}}).ok());
        QVERIFY(stream->Read(&response));
        QVERIFY(!response.query().reset());
        QCOMPARE(response.query().changed_size(), 1);
        QCOMPARE(response.query().changed(0).path(), kRooms + "/b");
        QCOMPARE(net::decodeMap(response.query().changed(0).data()), std::optional(docs::Map{{"n", 2}}));

        QVERIFY(host_->store().remove(kRooms + "/a").ok());
        QVERIFY(stream->Read(&response));
        QCOMPARE(response.query().changed_size(), 0);
        QCOMPARE(response.query().removed_size(), 1);
        context.TryCancel();
    }

    // Targets are added apart from the stream's reads: once a removed or replaced target has
    // results of its new listener, it hears nothing more of the old one.
    void replacedTargetsHearOnlyTheirNewListener() {
        QVERIFY(host_->store().set(kRooms + "/a", docs::Map{{"n", 1}}).ok());
        QVERIFY(host_->store().set(kDone, docs::Map{{"done", 1}}).ok());
        auto stub = pb::Documents::NewStub(channel());
        grpc::ClientContext context;
        context.AddMetadata(net::kSessionKey, signInAnonymously().session_token());
        auto stream = stub->Listen(&context);
        pb::ListenRequest rooms;
        rooms.mutable_add()->mutable_query()->set_collection(kRooms);
        pb::ListenRequest done;
        done.mutable_add()->set_document(kDone);
        pb::ListenRequest remove;
        constexpr uint64_t kTargets = 20;
        for (uint64_t target = 1; target <= kTargets; ++target) {
            rooms.mutable_add()->set_target_id(target);
            done.mutable_add()->set_target_id(target);
            remove.set_remove(target);
            // Even targets are replaced at once, odd ones removed and added again.
            QVERIFY(stream->Write(rooms));
            if (target % 2)
                QVERIFY(stream->Write(remove));
            QVERIFY(stream->Write(done));
        }
        QVERIFY(host_->store().set(kRooms + "/b", docs::Map{{"n", 2}}).ok());
        QVERIFY(host_->store().set(kDone, docs::Map{{"done", 2}}).ok());
        // The document's values each target has had, up to the change.
        std::map<uint64_t, std::vector<int64_t>> seen;
        const auto changed = [&] {
            return seen.size() == kTargets &&
                   std::all_of(seen.begin(), seen.end(), [](const auto& s) { return s.second.back() == 2; });
        };
        pb::ListenResponse response;
        while (!changed()) {
            QVERIFY(stream->Read(&response));
            if (!response.has_document()) {
                QVERIFY2(!seen.count(response.target_id()), response.DebugString().c_str());
                continue;
            }
            const auto data = net::decodeMap(response.document().data());
            QVERIFY(data);
            seen[response.target_id()].push_back(docs::integerOr(*data, "done"));
        }
        for (const auto& [target, values] : seen)
            QVERIFY(values == std::vector<int64_t>({1, 2}) || values == std::vector<int64_t>({2}));
        context.TryCancel();
    }

    // Changes made faster than they are sent may reach a client folded together, but each target's
    // result ends right, and a change never arrives before one committed ahead of it.
    void listenersKeepCommitOrderThroughBursts() {
        auto stub = pb::Documents::NewStub(channel());
        grpc::ClientContext context;
        context.AddMetadata(net::kSessionKey, signInAnonymously().session_token());
        auto stream = stub->Listen(&context);
        for (uint64_t target : {1, 2}) {
            pb::ListenRequest add;
            add.mutable_add()->set_target_id(target);
            if (target == 1)
                add.mutable_add()->mutable_query()->set_collection(kRooms);
            else
                add.mutable_add()->set_document(kDone);
            QVERIFY(stream->Write(add));
        }
        std::map<std::string, docs::Map> rooms;
        std::optional<bool> done;
        pb::ListenResponse response;
        auto readOne = [&] {
            if (!stream->Read(&response))
                return false;
            if (response.target_id() == 2) {
                done = response.document().exists();
            } else {
                const pb::QueryChange q = tests::queryOf(response);
                if (q.reset())
                    rooms.clear();
                for (const auto& d : q.changed())
                    rooms[d.path()] = net::decodeMap(d.data(), d.deflated()).value_or(docs::Map{});
                for (const auto& path : q.removed())
                    rooms.erase(path);
            }
            return true;
        };
        while (!done.has_value())
            QVERIFY(readOne());
        QCOMPARE(*done, false);

        constexpr int kRoomCount = 300;
        for (int i = 0; i < kRoomCount; ++i)
            QVERIFY(host_->store().set(kRooms + "/r" + std::to_string(i), docs::Map{{"n", i}}).ok());
        QVERIFY(host_->store().remove(kRooms + "/r0").ok());
        QVERIFY(host_->store().set(kRooms + "/r1", docs::Map{{"n", -1}}).ok());
        QVERIFY(host_->store().set(kDone, docs::Map{{"at", kRoomCount}}).ok());
        while (!*done)
            QVERIFY(readOne());
        QCOMPARE(int(rooms.size()), kRoomCount - 1);
        QVERIFY(!rooms.count(kRooms + "/r0"));
        QCOMPARE(rooms[kRooms + "/r1"], (docs::Map{{"n", -1}}));
        QCOMPARE(rooms[kRooms + "/r299"], (docs::Map{{"n", 299}}));
        context.TryCancel();
    }

    // The host goes away and comes back on the same port: a call in between fails as unavailable,
    // one made as it comes back reaches it, the listener resumes by itself, and a result equal to
    // the last one delivered is not delivered again.
    void listenersSurviveALostHost() {
        QVERIFY(host_->store().set("games2/a", docs::Map{{"n", 1}}).ok());
        auto connection = signedInConnection();
        QVERIFY(connection);
        platform::NetDocumentStore store(connection);
        platform::NetFunctions functions(connection);
        QList<docs::Map> delivered;
        auto registration = store.addDocumentListener(
            QStringLiteral("games2/a"),
            [&](const platform::DocumentSnapshot& s, const std::optional<platform::StoreError>&) {
                delivered << s.data;
            });
        QTRY_COMPARE(delivered.size(), 1);

        server_->shutdown();
        std::optional<int> code;
        functions.callable(QStringLiteral("getTime"))
            .call(docs::Map{{"text", "hi"}},
                  [&](const docs::Value&, const std::optional<platform::CallableError>& e) {
                      code = e ? e->code : 0;
                  });
        QTRY_VERIFY_WITH_TIMEOUT(code.has_value(), 20000); // at most the wait for a reconnection
        QCOMPARE(*code, int(grpc::StatusCode::UNAVAILABLE));

        serverOptions_.listen = "127.0.0.1:" + std::to_string(port_);
        startServer();
        // A call made as the host comes back waits for the connection instead of failing.
        code.reset();
        functions.callable(QStringLiteral("getTime"))
            .call(docs::Map{{"text", "hi"}},
                  [&](const docs::Value&, const std::optional<platform::CallableError>& e) {
                      code = e ? e->code : 0;
                  });
        QTRY_VERIFY_WITH_TIMEOUT(code.has_value(), 20000);
        QCOMPARE(*code, 0);
        // A listener added now answers after the stream is back and the first one re-added.
        bool barrier = false;
        auto second = store.addDocumentListener(
            QStringLiteral("games2/b"), [&](const platform::DocumentSnapshot&,
                                            const std::optional<platform::StoreError>&) { barrier = true; });
        QTRY_VERIFY_WITH_TIMEOUT(barrier, 20000);
        QCOMPARE(delivered.size(), 1);
        QVERIFY(host_->store().set("games2/a", docs::Map{{"n", 2}}).ok());
        QTRY_COMPARE(delivered.size(), 2);
        QCOMPARE(delivered.last(), (docs::Map{{"n", 2}}));
        registration.remove();
        second.remove();
    }

    // A finished game's document lists every player's words: with a thousand players it is several
    // megabytes, above gRPC's default limit, and still reaches the app's listener whole.
    void listenersTakeLargeDocuments() {
        docs::List words;
        for (int i = 0; i < 200000; ++i)
            words.push_back(docs::Map{{"word", "word" + std::to_string(i)}, {"value", i}});
        const docs::Map big{{"allranks", std::move(words)}};
        QVERIFY(net::encode(big).size() > size_t(5) << 20);
        QVERIFY(host_->store().set("games2/big", big).ok());
        auto connection = signedInConnection();
        QVERIFY(connection);
        platform::NetDocumentStore store(connection);
        std::optional<docs::Map> delivered;
        auto registration = store.addDocumentListener(
            QStringLiteral("games2/big"),
            [&](const platform::DocumentSnapshot& s, const std::optional<platform::StoreError>&) {
                delivered = s.data;
            });
        QTRY_VERIFY_WITH_TIMEOUT(delivered.has_value(), kLargeBodyWaitMs);
        QVERIFY(*delivered == big);
        registration.remove();
    }

    void listenerChangesArriveInOrder_data() {
        QTest::addColumn<bool>("query");
        QTest::addColumn<int>("entries"); // in each large version, which travels compressed
        QTest::newRow("document, small") << false << 1;
        QTest::newRow("document, large") << false << 20000;
        QTest::newRow("query, small") << true << 1;
        QTest::newRow("query, large") << true << 20000;
    }

    // Changes written back to back, some slow to decode, reach the listener in the order written,
    // ending with the last one; the host may leave out the ones in between.
    void listenerChangesArriveInOrder() {
        QFETCH(bool, query);
        QFETCH(int, entries);
        // A room is read through its collection; a game document by itself.
        const std::string path = query ? kRooms + "/r1" : "games2/order";
        QVERIFY(host_->store().set(path, docs::Map{{"n", 0}}).ok());
        auto connection = signedInConnection();
        QVERIFY(connection);
        platform::NetDocumentStore store(connection);
        QList<int64_t> seen;
        const auto note = [&](const docs::Map& data) { seen << docs::integerOr(data, "n"); };
        auto registration =
            query
                ? store.addQueryListener(
                      platform::Query(QString::fromStdString(kRooms)).orderByDescending(QStringLiteral("n")),
                      [&](const std::vector<platform::DocumentSnapshot>& rows,
                          const std::optional<platform::StoreError>&) {
                          if (rows.size() == 1)
                              note(rows.front().data);
                      })
                : store.addDocumentListener(
                      QString::fromStdString(path),
                      [&](const platform::DocumentSnapshot& s, const std::optional<platform::StoreError>&) {
                          note(s.data);
                      });
        QTRY_COMPARE(seen, QList<int64_t>{0});
        constexpr int kVersions = 12;
        for (int n = 1; n <= kVersions; ++n) {
            // Every other version large, so that a slow one is followed by a quick one.
            QVERIFY(
                host_->store().set(path, docs::Map{{"n", n}, {"pad", entryList(n % 2 ? entries : 1)}}).ok());
        }
        QTRY_VERIFY_WITH_TIMEOUT(seen.last() == kVersions, kLargeBodyWaitMs);
        QVERIFY2(std::is_sorted(seen.begin(), seen.end()) &&
                     std::adjacent_find(seen.begin(), seen.end()) == seen.end(),
                 qPrintable(QStringLiteral("delivered in this order: %1")
                                .arg(QVariant::fromValue(seen).toStringList().join(','))));
        registration.remove();
    }

    // A large document that comes for a query and a document listener at once (the latest game and
    // its results) is decoded once: both snapshots share its values.
    void oneLargeDocumentIsDecodedOnce() {
        const std::string path = "games2/latest";
        QVERIFY(host_->store()
                    .set(path, docs::Map{{"date", docs::Timestamp{1}}, {"pad", entryList(20000)}})
                    .ok());
        auto connection = signedInConnection();
        QVERIFY(connection);
        platform::NetDocumentStore store(connection);
        std::optional<docs::Map> fromQuery;
        std::optional<docs::Map> fromDocument;
        auto queryRegistration = store.addQueryListener(
            platform::Query(QStringLiteral("games2")).orderByDescending(QStringLiteral("date")).limit(1),
            [&](const std::vector<platform::DocumentSnapshot>& rows,
                const std::optional<platform::StoreError>&) {
                if (!rows.empty())
                    fromQuery = rows.front().data;
            });
        auto documentRegistration = store.addDocumentListener(
            QString::fromStdString(path),
            [&](const platform::DocumentSnapshot& s, const std::optional<platform::StoreError>&) {
                fromDocument = s.data;
            });
        QTRY_VERIFY_WITH_TIMEOUT(fromQuery && fromDocument, kLargeBodyWaitMs);
        const docs::Value* a = docs::find(*fromQuery, "pad");
        const docs::Value* b = docs::find(*fromDocument, "pad");
        QVERIFY(a && b && a->list() && a->list()->size() == 20000);
        QCOMPARE(a->list(), b->list());
        queryRegistration.remove();
        documentRegistration.remove();
    }

    // A listener's reader works on each snapshot off the main thread, and what it made comes with
    // the snapshot.
    void readersWorkOffTheMainThread() {
        const std::string path = "games2/read";
        QVERIFY(host_->store().set(path, docs::Map{{"pad", entryList(3)}}).ok());
        auto connection = signedInConnection();
        QVERIFY(connection);
        platform::NetDocumentStore store(connection);
        struct Made {
            size_t entries = 0;
            bool onMainThread = true;
        };
        QList<Made> delivered;
        auto registration = store.addReadDocumentListener(
            QString::fromStdString(path),
            [](const platform::DocumentSnapshot& s) {
                const docs::List* pad = docs::listAt(s.data, "pad");
                return std::make_shared<const Made>(
                    Made{pad ? pad->size() : 0, QThread::currentThread() == qApp->thread()});
            },
            [&](const platform::DocumentSnapshot& s, const std::optional<platform::StoreError>& error) {
                QVERIFY(!error && s.read);
                delivered << *static_cast<const Made*>(s.read.get());
            });
        QTRY_COMPARE(delivered.size(), 1);
        QVERIFY(host_->store().set(path, docs::Map{{"pad", entryList(5)}}).ok());
        QTRY_COMPARE(delivered.size(), 2);
        QCOMPARE(delivered[0].entries, size_t(3));
        QCOMPARE(delivered[1].entries, size_t(5));
        QVERIFY(!delivered[0].onMainThread && !delivered[1].onMainThread);
        registration.remove();
    }

    // Two listeners of one large document: the one that hears of its change first removes the other,
    // whose result is by then on its way or already decoded, and which therefore never hears of it.
    void removedListenerHearsNothingMore() {
        const std::string path = "games2/many";
        QVERIFY(host_->store().set(path, docs::Map{{"n", 0}}).ok());
        auto connection = signedInConnection();
        QVERIFY(connection);
        platform::NetDocumentStore store(connection);
        std::array<platform::ListenerRegistration, 2> registrations;
        std::array<QList<int64_t>, 2> seen;
        for (size_t i = 0; i < 2; ++i)
            registrations[i] = store.addDocumentListener(
                QString::fromStdString(path),
                [&, i](const platform::DocumentSnapshot& s, const std::optional<platform::StoreError>&) {
                    seen[i] << docs::integerOr(s.data, "n");
                    if (seen[i].last() == 1)
                        registrations[1 - i].remove();
                });
        QTRY_VERIFY(seen[0].size() == 1 && seen[1].size() == 1);
        QVERIFY(host_->store().set(path, docs::Map{{"n", 1}, {"pad", entryList(100000)}}).ok());
        QTRY_VERIFY_WITH_TIMEOUT(seen[0].size() + seen[1].size() == 3, 30000);
        // A result still queued would arrive within the next turns of the event loop.
        for (int turn = 0; turn < 10; ++turn) {
            QCoreApplication::processEvents();
            QTest::qWait(20);
        }
        QCOMPARE(seen[0].size() + seen[1].size(), 3);
        QVERIFY(!registrations[0].isActive() || !registrations[1].isActive());
        registrations[0].remove();
        registrations[1].remove();
    }

    void plainTextOnlyOnLoopback_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("IPv4 loopback") << "127.0.0.1:5000" << true;
        QTest::newRow("other loopback address") << "127.3.2.1:5000" << true;
        QTest::newRow("IPv6 loopback") << "[::1]:5000" << true;
        QTest::newRow("localhost") << "localhost:5000" << true;
        QTest::newRow("all interfaces") << "0.0.0.0:5000" << false;
        QTest::newRow("a public name") << "lexaro.example.org:5000" << false;
        QTest::newRow("a name that starts like loopback") << "127.0.0.1.example.org:5000" << false;
        QTest::newRow("no port") << "127.0.0.1" << false;
    }

    // Without TLS, neither the host nor the app talks over anything but loopback.
    void plainTextOnlyOnLoopback() {
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        std::string serverError;
        net::ServerOptions options;
        options.listen = address.toStdString();
        QCOMPARE(net::checkTransport(options, &serverError), allowed);
        QString clientError;
        QCOMPARE(platform::NetConnection::open(address, {}, &clientError) != nullptr, allowed);
        QCOMPARE(clientError.isEmpty(), allowed);
    }

    void appSaysAProtocolMismatch_data() {
        QTest::addColumn<int>("hostProtocol"); // -1: a host from before the handshake
        QTest::addColumn<QString>("problem");
        QTest::newRow("newer host") << int(net::kProtocolVersion + 1) << "this host needs a newer app";
        QTest::newRow("older host") << int(net::kProtocolVersion - 1) << "this app needs a newer host";
        QTest::newRow("host without a handshake") << -1 << "this app needs a newer host";
    }

    // An app whose host speaks another protocol does not sign in, and says why while it goes on trying.
    void appSaysAProtocolMismatch() {
        QFETCH(int, hostProtocol);
        QFETCH(QString, problem);
        OtherHandshake handshake{uint32_t(std::max(hostProtocol, 0))};
        pb::Accounts::Service accounts; // answers nothing: the sign-in must not get that far
        grpc::ServerBuilder builder;
        int port = 0;
        builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
        builder.RegisterService(&accounts);
        if (hostProtocol >= 0)
            builder.RegisterService(&handshake);
        auto other = builder.BuildAndStart();
        QVERIFY(other && port != 0);

        QString error;
        auto connection = platform::NetConnection::open(QStringLiteral("127.0.0.1:%1").arg(port), {}, &error);
        QVERIFY2(connection, qPrintable(error));
        platform::Preferences preferences(true);
        bool signedIn = false;
        {
            platform::NetAuthService auth(connection, preferences);
            auth.signInAnonymously([&](const auto&, const auto&) { signedIn = true; });
            QTRY_COMPARE(platform::HostStatus::instance().signInProblem(), problem);
        }
        QVERIFY(!signedIn);
        platform::HostStatus::instance().setSignInProblem({});
        other->Shutdown();
    }

    // The host answers every handshake with its protocol; clients of another one are summed in the
    // minute line (tst_hostlog), so a crowd of them writes no line of its own.
    void hostAnswersEveryHandshakeWithItsProtocol() {
        QProcess host;
        host.start(QStringLiteral(LEXARO_HOST_EXECUTABLE),
                   {"--listen", "127.0.0.1:0", "--data-dir", dir_.filePath(QStringLiteral("handshake"))});
        QVERIFY(host.waitForStarted(10000));
        host.setReadChannel(QProcess::StandardError);
        QByteArray err;
        int port = 0;
        while (!(port = tests::listeningPort(err.toStdString())) && host.waitForReadyRead(10000))
            err += host.readAllStandardError();
        QVERIFY2(port > 0, err.constData());
        auto stub = pb::Handshake::NewStub(
            grpc::CreateChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials()));
        QList<uint32_t> versions = {net::kProtocolVersion};
        for (uint32_t v = 100; v < 120; ++v)
            versions << v;
        versions << 100;
        for (uint32_t v : versions) {
            grpc::ClientContext context;
            pb::Protocol request;
            pb::Protocol reply;
            request.set_version(v);
            QVERIFY(stub->Hello(&context, request, &reply).ok());
            QCOMPARE(reply.version(), net::kProtocolVersion);
        }
        host.terminate();
        QVERIFY(host.waitForFinished(10000));
        err += host.readAllStandardError();
        QVERIFY2(!err.contains("version mismatch"), err.constData());
    }

    void hostRefusesToStart_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reason"); // a part of the one line
        QTest::newRow("plain text off loopback") << QStringList{"--listen", "192.0.2.1:5000"} << "loopback";
        for (const char* days : {"0", "-3", "3651", "30.5", "thirty", ""})
            QTest::newRow(qPrintable(QStringLiteral("%1 idle days").arg(days)))
                << QStringList{"--listen", "127.0.0.1:0", "--session-idle-days", days}
                << "--session-idle-days";
    }

    // The host refuses a start it cannot honour: code 2, one line, nothing written.
    void hostRefusesToStart() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        QProcess host;
        const QString data = dir_.filePath(QStringLiteral("refused"));
        host.start(QStringLiteral(LEXARO_HOST_EXECUTABLE), arguments + QStringList{"--data-dir", data});
        QVERIFY(host.waitForFinished(10000));
        QCOMPARE(host.exitCode(), 2);
        const QByteArray err = host.readAllStandardError();
        QCOMPARE(err.count('\n'), 1);
        QVERIFY2(err.contains(reason.toUtf8()), err.constData());
        QVERIFY(!QFileInfo::exists(data));
    }

    // Clients subscribing at once to targets nobody watched yet, while the store changes, each get a
    // whole first result for every target; the store reads it while other subscriptions go on.
    void concurrentFirstSubscriptionsEachGetAWholeResult() {
        net::ListenHub hub(host_->store());
        constexpr int clients = 8, targets = 20;
        std::vector<std::shared_ptr<FirstResults>> sinks;
        sinks.reserve(clients);
        for (int c = 0; c < clients; ++c)
            sinks.push_back(std::make_shared<FirstResults>());
        std::atomic<bool> subscribed{false};
        std::thread writer([&] {
            for (int i = 0; !subscribed; ++i)
                (void)host_->store().set("rooms/r" + std::to_string(i % 50) + "/seats/s" + std::to_string(i),
                                         docs::Map{{"i", i}});
        });
        std::vector<std::thread> subscribers;
        subscribers.reserve(clients);
        std::atomic<int> refused{0};
        for (int c = 0; c < clients; ++c) {
            subscribers.emplace_back([&, c] {
                for (int t = 0; t < targets; ++t) {
                    pb::AddTarget add;
                    add.set_target_id(uint64_t(t));
                    if (t % 2)
                        add.set_document("rooms/r" + std::to_string(t) + "/seats/s" + std::to_string(t));
                    else
                        add.mutable_query()->set_collection("rooms/r" + std::to_string(t) + "/seats");
                    std::string error;
                    refused += hub.subscribe(add, sinks[size_t(c)], &error) == 0;
                }
            });
        }
        for (auto& s : subscribers)
            s.join();
        subscribed = true;
        writer.join();
        QCOMPARE(refused.load(), 0);
        for (const auto& sink : sinks) {
            QTRY_COMPARE(sink->taken().size(), size_t(targets));
            for (const auto& [target, first] : sink->taken())
                QVERIFY2(target % 2 ? first.has_document()
                                    : first.has_query() && tests::queryOf(first).reset(),
                         first.DebugString().c_str());
        }
    }

    // Changes folded while a target waits keep that target's first place: after changes to A, to B
    // and to A again, the client gets A's latest result, then B's, so B's change never comes before
    // the change to A committed ahead of it.
    void foldedChangesKeepTheirFirstPlace() {
        auto store = backend::Store::inMemory();
        net::ListenHub hub(*store);
        auto client = std::make_shared<AllResults>();
        auto gate = std::make_shared<GateSink>();
        std::string error;
        const auto subscribe = [&](uint64_t target, const std::string& path,
                                   const std::shared_ptr<net::ListenSink>& sink) {
            pb::AddTarget add;
            add.set_target_id(target);
            add.set_document(path);
            return hub.subscribe(add, sink, &error) != 0;
        };
        QVERIFY(subscribe(1, "rooms/a", client));
        QVERIFY(subscribe(2, "rooms/b", client));
        QCOMPARE(client->first(2).size(), size_t(2));
        QVERIFY(subscribe(3, "rooms/c", gate));
        QVERIFY(gate->passed(1));
        gate->close();
        QVERIFY(store->set("rooms/c", docs::Map{{"n", 1}}).ok());
        const bool held = gate->held();
        QVERIFY(store->set("rooms/a", docs::Map{{"n", 1}}).ok());
        QVERIFY(store->set("rooms/b", docs::Map{{"n", 1}}).ok());
        QVERIFY(store->set("rooms/a", docs::Map{{"n", 2}}).ok());
        gate->open();
        QVERIFY(held);
        const auto results = client->first(4);
        QCOMPARE(results.size(), size_t(4));
        const auto targets = client->targets();
        QCOMPARE(std::vector<uint64_t>(targets.begin() + 2, targets.end()), (std::vector<uint64_t>{1, 2}));
        pb::ListenResponse a;
        QVERIFY(a.ParseFromString(*results[2]));
        QCOMPARE(net::decodeMap(a.document().data(), a.document().deflated()), (docs::Map{{"n", 2}}));
    }

    // A target shared by as many subscribers as the pacing names, changed again within its period
    // of its last change, is held back while a target of one subscriber, changed after it, goes
    // out.
    void sharedTargetsChangesHeldBack() {
        auto store = backend::Store::inMemory();
        net::ListenHub hub(*store, nullptr, nullptr, net::ListenPacing{2, std::chrono::hours(1)});
        std::array shared{std::make_shared<AllResults>(), std::make_shared<AllResults>()};
        auto lone = std::make_shared<AllResults>();
        std::string error;
        const auto subscribe = [&](const std::string& path, const std::shared_ptr<net::ListenSink>& sink) {
            pb::AddTarget add;
            add.set_target_id(1);
            add.set_document(path);
            return hub.subscribe(add, sink, &error) != 0;
        };
        for (const auto& sink : shared)
            QVERIFY(subscribe("rooms/shared", sink));
        QVERIFY(subscribe("rooms/lone", lone));
        for (const auto& sink : shared)
            QCOMPARE(sink->first(1).size(), size_t(1));
        QCOMPARE(lone->first(1).size(), size_t(1));
        QVERIFY(store->set("rooms/shared", docs::Map{{"n", 1}}).ok());
        QVERIFY(store->set("rooms/lone", docs::Map{{"n", 1}}).ok());
        QCOMPARE(lone->first(2).size(), size_t(2));
        for (const auto& sink : shared)
            QCOMPARE(sink->all().size(), size_t(1));
    }

    // Changes held back come in the order they were committed, the last of them last, to every
    // subscriber.
    void heldChangesComeInOrder() {
        auto store = backend::Store::inMemory();
        net::ListenHub hub(*store, nullptr, nullptr, net::ListenPacing{2, std::chrono::milliseconds(20)});
        std::array sinks{std::make_shared<AllResults>(), std::make_shared<AllResults>()};
        pb::AddTarget add;
        add.set_target_id(1);
        add.set_document("rooms/shared");
        std::string error;
        for (const auto& sink : sinks) {
            QVERIFY(hub.subscribe(add, sink, &error) != 0);
            QCOMPARE(sink->first(1).size(), size_t(1));
        }
        constexpr int kChanges = 50;
        for (int n = 1; n <= kChanges; ++n)
            QVERIFY(store->set("rooms/shared", docs::Map{{"n", n}}).ok());
        const auto nOf = [](const net::ListenBody& body) {
            pb::ListenResponse r;
            (void)r.ParseFromString(*body);
            const auto data = net::decodeMap(r.document().data(), r.document().deflated());
            return data ? docs::integerOr(*data, "n") : int64_t(-1);
        };
        for (const auto& sink : sinks) {
            QTRY_VERIFY_WITH_TIMEOUT(nOf(sink->all().back()) == kChanges, 60000);
            const auto results = sink->all();
            for (size_t i = 2; i < results.size(); ++i)
                QVERIFY(nOf(results[i - 1]) < nOf(results[i]));
        }
    }

    // Removing a target's last subscriber waits for the store's call to it in progress without
    // holding up the other targets: a client subscribes meanwhile.
    void removalWaitsForADeliveryAlone() {
        HeldStore store("rooms/a");
        net::ListenHub hub(store);
        auto client = std::make_shared<AllResults>();
        std::string error;
        const auto subscribe = [&](uint64_t target, const std::string& path) {
            pb::AddTarget add;
            add.set_target_id(target);
            add.set_document(path);
            return hub.subscribe(add, client, &error);
        };
        const uint64_t a = subscribe(1, "rooms/a");
        QVERIFY(a != 0);
        QVERIFY(subscribe(2, "rooms/b") != 0);
        store.hold();
        std::thread committing([&] { (void)store.set("rooms/a", docs::Map{{"n", 1}}); });
        QVERIFY(store.calling.wait());
        std::thread removing([&] { hub.unsubscribe(a); });
        const bool removalBegan = store.removing.wait();
        Flag subscribed;
        std::thread subscribing([&] {
            if (subscribe(3, "rooms/b") != 0)
                subscribed.set();
        });
        const bool subscribedMeanwhile = subscribed.wait();
        store.release();
        for (auto* t : {&committing, &removing, &subscribing})
            t->join();
        QVERIFY(removalBegan);
        QVERIFY(subscribedMeanwhile);
    }

    // An ordered query that grows one document at a time: after its first result each change carries
    // what changed and its place, not the whole order, so its size does not grow with the result.
    void orderedQueryChangesDoNotGrow() {
        net::ListenHub hub(host_->store());
        auto sink = std::make_shared<AllResults>();
        pb::AddTarget add;
        add.mutable_query()->set_collection("rooms/all/seats");
        add.mutable_query()->set_order_by_descending("n");
        std::string error;
        QVERIFY(hub.subscribe(add, sink, &error) != 0);
        QCOMPARE(sink->first(1).size(), size_t(1));
        constexpr size_t kSeats = 300;
        size_t largest = 0, smallest = SIZE_MAX;
        for (size_t i = 1; i <= kSeats; ++i) {
            // Each seat lands among the others, not only at one end.
            QVERIFY(
                host_->store()
                    .set("rooms/all/seats/s" + std::to_string(i), docs::Map{{"n", int64_t(i * 7919 % 1000)}})
                    .ok());
            const auto results = sink->first(i + 1);
            QCOMPARE(results.size(), i + 1);
            const size_t size = results.back()->size();
            largest = std::max(largest, size);
            smallest = std::min(smallest, size);
        }
        QVERIFY2(largest <= smallest + 8, qPrintable(QStringLiteral("%1 > %2").arg(largest).arg(smallest)));
    }

    void orderedListenerFollowsChanges_data() {
        QTest::addColumn<int>("rooms");
        QTest::addColumn<QStringList>("step"); // id=n sets a room, -id removes it
        QTest::newRow("a new first") << 5 << QStringList{"r6=60"};
        QTest::newRow("a new middle") << 5 << QStringList{"r6=25"};
        QTest::newRow("a new last") << 5 << QStringList{"r6=5"};
        QTest::newRow("moves up") << 5 << QStringList{"r1=45"};
        QTest::newRow("moves down") << 5 << QStringList{"r5=15"};
        QTest::newRow("leaves") << 5 << QStringList{"-r3"};
        QTest::newRow("changes in place") << 5 << QStringList{"r2=21"};
        QTest::newRow("several at once") << 5 << QStringList{"r1=55", "r5=1", "-r3", "r7=35", "r8=0"};
        // Results and changes this large travel compressed.
        QTest::newRow("a large result") << 400 << QStringList{"r6=25", "-r3"};
        QStringList many;
        for (int i = 1; i <= 300; ++i)
            many << (i % 7 ? QStringLiteral("r%1=%2").arg(i * 3).arg(i * 7919 % 5000)
                           : QStringLiteral("-r%1").arg(i));
        QTest::newRow("a large change") << 400 << many;
    }
    void orderedListenerFollowsChanges() {
        QFETCH(int, rooms);
        QFETCH(QStringList, step);
        std::vector<backend::Write> initial;
        for (int i = 1; i <= rooms; ++i)
            initial.push_back({backend::Write::Kind::Set, kRooms + "/r" + std::to_string(i),
                               docs::Map{{"n", i * 10}, {"name", "room " + std::to_string(i)}}});
        QVERIFY(host_->store().commit(initial).ok());
        auto connection = signedInConnection();
        QVERIFY(connection);
        platform::NetDocumentStore store(connection);
        const backend::Query query{kRooms, {}, std::string("n"), {}};
        auto row = [](const QString& id, const docs::Map& data) {
            return id + '=' + QString::number(docs::integerOr(data, "n"));
        };
        auto hostOrder = [&] {
            QStringList ids;
            for (const auto& d : host_->store().query(query))
                ids << row(QString::fromStdString(d.id), d.data);
            return ids;
        };
        QStringList delivered;
        auto registration = store.addQueryListener(
            platform::Query(QString::fromStdString(kRooms)).orderByDescending(QStringLiteral("n")),
            [&](const std::vector<platform::DocumentSnapshot>& rows,
                const std::optional<platform::StoreError>&) {
                delivered.clear();
                for (const auto& r : rows)
                    delivered << row(r.id, r.data);
            });
        QTRY_COMPARE(delivered, hostOrder());
        std::vector<backend::Write> writes;
        for (const QString& change : step) {
            const std::string path = kRooms + "/" + change.section('=', 0, 0).remove('-').toStdString();
            if (change.startsWith('-'))
                writes.push_back({backend::Write::Kind::Delete, path, {}});
            else
                writes.push_back(
                    {backend::Write::Kind::Set, path, docs::Map{{"n", change.section('=', 1).toInt()}}});
        }
        QVERIFY(host_->store().commit(writes).ok());
        QTRY_COMPARE(delivered, hostOrder());
        registration.remove();
    }

private:
    void startServer() {
        std::string error;
        server_ = net::NetServer::start(*host_, serverOptions_, &error);
        QVERIFY2(server_, error.c_str());
        port_ = server_->port();
    }

    std::shared_ptr<grpc::Channel> channel() { return tests::loopbackChannel(port_); }
    std::unique_ptr<pb::Accounts::Stub> accounts() { return pb::Accounts::NewStub(channel()); }
    std::unique_ptr<pb::Functions::Stub> functions() { return pb::Functions::NewStub(channel()); }

    pb::AuthReply signInAnonymously() { return tests::signInAnonymously(port_); }

    // The app's connection to the host, signed in as a new anonymous player; null when it cannot open.
    std::shared_ptr<platform::NetConnection> signedInConnection() {
        QString error;
        auto connection =
            platform::NetConnection::open(QStringLiteral("127.0.0.1:%1").arg(port_), {}, &error);
        if (!connection)
            qWarning("%s", qPrintable(error));
        else
            connection->setSessionToken(signInAnonymously().session_token());
        return connection;
    }

    QTemporaryDir dir_;
    backend::VirtualClock clock_;
    std::unique_ptr<backend::Host> host_;
    net::ServerOptions serverOptions_;
    std::unique_ptr<net::NetServer> server_;
    int port_ = 0;
};

LEXARO_TEST_MAIN(TestNetServices)
#include "tst_netservices.moc"
