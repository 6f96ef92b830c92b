// Qt Quick tests of the profile, its tiles and recent games, and the game history. The real view
// models run over the fakes of tests/support; QML seeds the fake store and the signed-in user and
// reads what was loaded through the ProfileTest singleton.

#include "app/AuthViewModel.h"
#include "app/ViewController2.h"
#include "live/LexaroVM.h"
#include "platform/Dates.h"
#include "postgame/PastGamesVM.h"
#include "stats/leaderboardVM.h"
#include "stats/statsViewModel.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestServices.h"

#include <QQmlEngine>
#include <QtQuickTest>

using lexaro::test::TestServices;

// Hooks that QML uses to drive the real view models: properties that expose the current view
// models and notify when reset swaps them, writers that seed the fake store and record each path
// they write, and marks on the read, call and auth logs so a test sees only what happened after
// its mark.
class ProfileTestHooks : public QObject {
    Q_OBJECT
    Q_PROPERTY(LexaroVM* gameVM READ gameVM NOTIFY viewModelsChanged)
    Q_PROPERTY(PastGamesVM* gamesVM READ gamesVM NOTIFY viewModelsChanged)
    Q_PROPERTY(leaderboardVM* leaderboardVM READ leaderboard NOTIFY viewModelsChanged)
    Q_PROPERTY(statsViewModel* statsVM READ statsVM NOTIFY viewModelsChanged)
    Q_PROPERTY(ViewController2* ads READ ads NOTIFY viewModelsChanged)

public:
    // env must outlive these hooks; Setup destroys the hooks before the services.
    explicit ProfileTestHooks(TestServices* env) : env_(env) { renew(); }

    [[nodiscard]] LexaroVM* gameVM() const { return gameVM_.get(); }
    [[nodiscard]] PastGamesVM* gamesVM() const { return gamesVM_.get(); }
    [[nodiscard]] leaderboardVM* leaderboard() const { return leaderboardVM_.get(); }
    [[nodiscard]] statsViewModel* statsVM() const { return statsVM_.get(); }
    [[nodiscard]] ViewController2* ads() const { return ads_.get(); }

    // Fresh view models over an empty store; the old ones stay alive until the test case ends, as
    // screens of earlier tests may still read them.
    void renew() {
        LexaroVM::resetModuleStateForTests();
        PastGamesVM::resetListenersForTests();
        // On the first call these pointers are still null and go into retired_ as empty entries.
        retired_.push_back(std::move(gameVM_));
        retired_.push_back(std::move(gamesVM_));
        retired_.push_back(std::move(leaderboardVM_));
        retired_.push_back(std::move(statsVM_));
        retired_.push_back(std::move(ads_));
        gameVM_ = std::make_unique<LexaroVM>();
        gamesVM_ = std::make_unique<PastGamesVM>();
        leaderboardVM_ = std::make_unique<leaderboardVM>();
        statsVM_ = std::make_unique<statsViewModel>();
        ads_ = std::make_unique<ViewController2>();
        // Keeps ownership with these unique_ptrs, so the JavaScript engine never deletes a view
        // model that QML reads through a property.
        for (QObject* o : std::initializer_list<QObject*>{gameVM_.get(), gamesVM_.get(), leaderboardVM_.get(),
                                                          statsVM_.get(), ads_.get()})
            QJSEngine::setObjectOwnership(o, QJSEngine::CppOwnership);
    }

    // Removes only the documents these hooks wrote, then swaps in new view models and emits, so
    // QML bindings pick up the new pointers.
    Q_INVOKABLE void reset() {
        for (const QString& path : written_)
            env_->store.removeDocument(path);
        written_.clear();
        renew();
        emit viewModelsChanged();
    }

    Q_INVOKABLE void setUser(const QString& uid, bool anonymous) {
        env_->auth.setCurrentUser(platform::AuthUser{uid, QString(), anonymous, false});
    }
    Q_INVOKABLE void setNoUser() { env_->auth.setCurrentUser(std::nullopt); }

    // users/{uid}: the player's record as the live game reads it.
    Q_INVOKABLE void seedPlayer(const QString& uid, const QString& username, const QString& country,
                                double rating, qint64 rank, qint64 gamesPlayed, qint64 uniqueWords) {
        // The same value goes into both "country" and "countrycode".
        write(QStringLiteral("users/") + uid, {{"username", username.toStdString()},
                                               {"uid", uid.toStdString()},
                                               {"country", country.toStdString()},
                                               {"countrycode", country.toStdString()},
                                               {"autoplay", true},
                                               {"rating", rating},
                                               {"rank", int64_t(rank)},
                                               {"gamesplayed", int64_t(gamesPlayed)},
                                               {"uniquewords", int64_t(uniqueWords)}});
    }

    Q_INVOKABLE void seedSummary(const QString& uid, double rating, qint64 rank, qint64 gamesPlayed,
                                 qint64 uniqueWords) {
        write(QStringLiteral("users/%1/statssummary/statssummary").arg(uid),
              {{"rating", rating},
               {"rank", int64_t(rank)},
               {"gamesplayed", int64_t(gamesPlayed)},
               {"uniquewords", int64_t(uniqueWords)}});
    }

    // `count` games of `uid`, game i (0 the newest) played newestSecondsAgo + i * stepSeconds ago,
    // scoring i + 1, stored as the host stores them: up to 100 games a document, newest document
    // first by "date".
    Q_INVOKABLE void seedGames(const QString& uid, int count, double newestSecondsAgo, double stepSeconds) {
        // Ages are measured from the scheduler's clock, not the wall clock.
        const QDateTime now = env_->scheduler.now();
        // Rounds up: 250 games need 3 documents, and 0 games write none.
        const int documents = (count + 99) / 100;
        for (int d = 0; d < documents; ++d) {
            docs::List games;
            // Document d holds games d*100 up to min(count, (d+1)*100) − 1, so with 250 games the
            // last one holds games 200 to 249.
            for (int i = d * 100; i < std::min(count, (d + 1) * 100); ++i) {
                // With newestSecondsAgo 60 and stepSeconds 3600, game 2 is played 60 + 2 × 3600 =
                // 7260 s ago.
                const QDateTime played = now.addMSecs(-qint64((newestSecondsAgo + i * stepSeconds) * 1000));
                games.push_back(docs::Map{{"highestword", QStringLiteral("word%1").arg(i).toStdString()},
                                          {"gameID", QStringLiteral("g%1").arg(i).toStdString()},
                                          {"highestwordvalue", int64_t(10 + i)},
                                          {"totalplayers", int64_t(7)},
                                          {"rank", int64_t(i % 7 + 1)},
                                          {"score", int64_t(i + 1)},
                                          {"gameDate", platform::toTimestamp(played)},
                                          {"uid", uid.toStdString()},
                                          {"username", "player"}});
            }
            // The host's newer document holds the newer games.
            write(QStringLiteral("users/%1/games/%2").arg(uid).arg(documents - d),
                  {{"date", platform::toTimestamp(now.addSecs(-d))}, {"games", std::move(games)}});
        }
    }

    Q_INVOKABLE void setLastOnline(const QString& uid, double secondsAgo) {
        write(QStringLiteral("lastonline/") + uid,
              {{"lastonline",
                platform::toTimestamp(env_->scheduler.now().addMSecs(-qint64(secondsAgo * 1000)))}});
    }

    // One-shot reads and server calls since the last mark().
    Q_INVOKABLE void mark() {
        // Marks are the lengths of the logs at this moment; reads(), calls() and authOperations()
        // return only the entries added after them.
        readMark_ = int(env_->store.readLog().size());
        callMark_ = int(env_->functions.calls().size());
        authMark_ = int(env_->auth.operations().size());
    }
    Q_INVOKABLE QStringList reads() const { return env_->store.readLog().mid(readMark_); }
    Q_INVOKABLE QStringList calls() const {
        QStringList names;
        const auto& all = env_->functions.calls();
        for (qsizetype i = callMark_; i < all.size(); ++i)
            names.append(all[i].name);
        return names;
    }
    Q_INVOKABLE QStringList authOperations() const { return env_->auth.operations().mid(authMark_); }
    Q_INVOKABLE int listenerCount(const QString& target) const {
        return env_->store.activeListenerCount(target);
    }

signals:
    void viewModelsChanged();

private:
    // Recording the path is what lets reset remove the document again.
    void write(const QString& path, const docs::Map& data) {
        env_->store.setDocument(path, data);
        written_.append(path);
    }

    TestServices* env_;
    std::unique_ptr<LexaroVM> gameVM_;
    std::unique_ptr<PastGamesVM> gamesVM_;
    std::unique_ptr<leaderboardVM> leaderboardVM_;
    std::unique_ptr<statsViewModel> statsVM_;
    std::unique_ptr<ViewController2> ads_;
    // Earlier view models, kept alive until the hooks object is destroyed.
    std::vector<std::unique_ptr<QObject>> retired_;
    QStringList written_;
    int readMark_ = 0;
    int callMark_ = 0;
    int authMark_ = 0;
};

class Setup : public QObject {
    Q_OBJECT

public slots:
    // Services come first because the hooks hold a pointer to them; the hooks are made QML's
    // ProfileTest singleton before any QML is loaded.
    void applicationAvailable() {
        lexaro::test::pinTestEnvironment();
        env_ = std::make_unique<TestServices>();
        authModel_ = std::make_unique<AuthViewModel>();
        AuthViewModel::setInstance(authModel_.get());
        authModel_->listenAuthState();
        hooks_ = std::make_unique<ProfileTestHooks>(env_.get());
        QJSEngine::setObjectOwnership(hooks_.get(), QJSEngine::CppOwnership);
        qmlRegisterSingletonInstance("ProfileTest", 1, 0, "ProfileTest", hooks_.get());
    }
    void qmlEngineAvailable(QQmlEngine* engine) { engine->addImportPath(QStringLiteral("qrc:/")); }
    // Clears the AuthViewModel instance before destroying it, and destroys the hooks, with their
    // view models, before the services they point to.
    void cleanupTestCase() {
        AuthViewModel::setInstance(nullptr);
        hooks_.reset();
        authModel_.reset();
        LexaroVM::resetModuleStateForTests();
        PastGamesVM::resetListenersForTests();
        env_.reset();
    }

private:
    std::unique_ptr<TestServices> env_;
    std::unique_ptr<AuthViewModel> authModel_;
    std::unique_ptr<ProfileTestHooks> hooks_;
};

// Links the Lexaro QML module statically so the tests can import it.
Q_IMPORT_QML_PLUGIN(LexaroPlugin)
QUICK_TEST_MAIN_WITH_SETUP(tst_profile_qml, Setup)

#include "quick_main.moc"
