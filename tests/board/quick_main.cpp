#include "live/LexaroVM.h"
#include "platform/Dates.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestServices.h"

#include <QQmlEngine>
#include <QtQuickTest>
#include <memory>

// What the QML tests reach of the fakes: a running game to start, the clock, and the calls made
// through the callable-functions client.
class BoardTestEnv : public QObject {
    Q_OBJECT
public:
    explicit BoardTestEnv(lexaro::test::TestServices* services) : services_(services) {}

    // Makes the newest game one that started `secondsIn` seconds ago on this letter map, with a
    // server clock that follows the manual one.
    Q_INVOKABLE void startGame(int secondsIn, const QVariantMap& letters) {
        docs::Map allletters;
        for (auto it = letters.cbegin(); it != letters.cend(); ++it)
            allletters.emplace(it.key().toStdString(), docs::Value(it.value().toString().toStdString()));
        const QDateTime start = services_->scheduler.now().addSecs(-secondsIn);
        services_->store.setDocument(QStringLiteral("games2/g1"),
                                     docs::Map{{"gameID", "g1"},
                                               {"date", platform::toTimestamp(start)},
                                               {"allletters", docs::Value(std::move(allletters))}});
        services_->functions.respond(QStringLiteral("getTime"), [this](const auto&) {
            const QString now = platform::formatIso8601Gmt(services_->scheduler.now());
            return lexaro::test::FakeFunctions::Answer{docs::Map{{"time3", now.toStdString()}}, std::nullopt};
        });
    }
    Q_INVOKABLE void advanceClock(int ms) { services_->scheduler.advance(ms); }
    Q_INVOKABLE void stopLiveGame() { LexaroVM::resetModuleStateForTests(); }

    Q_INVOKABLE QStringList callNames() const { return services_->functions.callNames(); }
    // Whether call `index` carried no data at all.
    Q_INVOKABLE bool calledWithoutData(int index) const {
        const auto& calls = services_->functions.calls();
        return index >= 0 && index < calls.size() && !calls.at(index).data.has_value();
    }

private:
    lexaro::test::TestServices* services_;
};

class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() {
        lexaro::test::pinTestEnvironment();
        services_ = std::make_unique<lexaro::test::TestServices>();
        env_ = std::make_unique<BoardTestEnv>(services_.get());
        qmlRegisterSingletonInstance("BoardTest", 1, 0, "TestEnv", env_.get());
    }
    void qmlEngineAvailable(QQmlEngine* engine) { engine->addImportPath(QStringLiteral("qrc:/")); }
    void cleanupTestCase() {
        env_.reset();
        services_.reset();
    }

private:
    std::unique_ptr<lexaro::test::TestServices> services_;
    std::unique_ptr<BoardTestEnv> env_;
};

Q_IMPORT_QML_PLUGIN(LexaroPlugin)
QUICK_TEST_MAIN_WITH_SETUP(tst_boardviews, Setup)

#include "quick_main.moc"
