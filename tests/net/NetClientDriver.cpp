// One player's copy of the app without its window, for tests against a network host: the real
// network adapters (chosen by --host, as in the app), the player's own settings and session (from
// XDG_CONFIG_HOME) and the real view models. Reads commands from standard input, one a line:
//   anon | signin EMAIL PASSWORD | play | submit WORD | leaderboard | call NAME JSON | quit
// and writes one JSON object a line: {"auth": ...}, {"call": ...}, and {"state": ...} each time
// the part of the state the tests look at changes, the word on the host's connection included.

#include "docmodel/Json.h"
#include "live/LexaroVM.h"
#include "platform/AuthService.h"
#include "platform/CallableFunctions.h"
#include "platform/HostStatus.h"
#include "platform/Options.h"
#include "platform/Services.h"
#include "platform/wiring/AppServices.h"
#include "stats/leaderboardVM.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QtQml/qqmlextensionplugin.h>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(LexaroPlugin)

namespace {

void emitLine(const QJsonObject& o) {
    std::printf("%s\n", QJsonDocument(o).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

class Driver : public QObject {
public:
    Driver() {
        connect(&platform::HostStatus::instance(), &platform::HostStatus::changed, this,
                &Driver::publishSoon);
    }

    void run(const QString& line) {
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.isEmpty())
            return;
        const QString& command = parts.first();
        auto& auth = *platform::services().auth;
        auto report = [this](const std::optional<platform::AuthUser>& user,
                             const std::optional<platform::AuthError>& error) {
            emitLine({{QStringLiteral("auth"), user ? user->uid : QString()},
                      {QStringLiteral("code"), error ? error->code : 0}});
            publish();
        };
        if (command == QLatin1String("anon")) {
            auth.signInAnonymously(report);
        } else if (command == QLatin1String("signin") && parts.size() == 3) {
            auth.signIn(parts[1], parts[2], report);
        } else if (command == QLatin1String("play")) {
            play();
        } else if (command == QLatin1String("submit") && parts.size() == 2 && game_) {
            game_->submitWord(parts[1]);
        } else if (command == QLatin1String("leaderboard")) {
            leaderboard_ = std::make_unique<leaderboardVM>();
            connect(leaderboard_.get(), &leaderboardVM::leaderboardArrayAsStructsChanged, this,
                    &Driver::publish);
            leaderboard_->listenLeaderboard(auth.currentUser() ? auth.currentUser()->uid : QString());
        } else if (command == QLatin1String("call") && parts.size() >= 2) {
            call(parts[1], line.section(QLatin1Char(' '), 2));
        } else if (command == QLatin1String("quit")) {
            QCoreApplication::quit();
        } else {
            emitLine({{QStringLiteral("unknown"), line}});
        }
    }

    void stop() {
        game_.reset();
        leaderboard_.reset();
    }

private:
    void play() {
        game_ = std::make_unique<LexaroVM>();
        connect(game_.get(), &LexaroVM::modelChanged, this, &Driver::publishSoon);
        connect(game_.get(), &LexaroVM::playersInGameChanged, this, &Driver::publishSoon);
        connect(game_.get(), &LexaroVM::deltaArrayChanged, this, &Driver::publishSoon);
        connect(game_.get(), &LexaroVM::wordNotSent, this, [this](const QString& word) {
            notSent_ << word;
            publishSoon();
        });
        // What the Play screen starts when it appears.
        game_->warmUpFunctions();
        game_->getUserData();
        game_->listenLatestGame();
    }

    void call(const QString& name, const QString& json) {
        std::optional<docs::Value> data;
        if (!json.trimmed().isEmpty())
            data = docs::fromJson(json.toStdString());
        auto completion = [name](const docs::Value& result,
                                 const std::optional<platform::CallableError>& error) {
            emitLine({{QStringLiteral("call"), name},
                      {QStringLiteral("code"), error ? error->code : 0},
                      {QStringLiteral("data"), QString::fromStdString(docs::toJson(result))}});
        };
        auto callable = platform::services().functions->callable(name);
        if (data)
            callable.call(*data, completion);
        else
            callable.call(completion);
    }

    // The state as it stands once the current turn of the event loop is over, as a screen sees it.
    void publishSoon() {
        if (publishing_)
            return;
        publishing_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                publishing_ = false;
                publish();
            },
            Qt::QueuedConnection);
    }

    void publish() {
        // What the post-game screen loads when it opens.
        if (game_ && game_->modelRef().moveToPostGameStats && postGameFor_ != game_->modelRef().gameID) {
            postGameFor_ = game_->modelRef().gameID;
            game_->listenRatingChanges(postGameFor_);
            if (auto user = platform::services().auth->currentUser())
                game_->getGameResults(postGameFor_, user->uid);
        }
        QJsonObject state;
        if (auto user = platform::services().auth->currentUser())
            state[QStringLiteral("uid")] = user->uid;
        state[QStringLiteral("connected")] = platform::HostStatus::instance().connected();
        state[QStringLiteral("hostProblem")] = platform::HostStatus::instance().signInProblem();
        if (game_) {
            const LexaroModel& m = game_->modelRef();
            state[QStringLiteral("username")] = m.user.username;
            state[QStringLiteral("gameID")] = m.gameID;
            state[QStringLiteral("running")] = m.gameTimeRemaining > 0;
            state[QStringLiteral("timeLeft")] = m.gameTimeRemaining;
            state[QStringLiteral("letters")] = QJsonObject::fromVariantMap(m.allLetters);
            state[QStringLiteral("players")] = QJsonArray::fromStringList(game_->playersInGame());
            state[QStringLiteral("score")] = m.score;
            state[QStringLiteral("words")] = QJsonArray::fromStringList(m.allWordsPlayedStrings);
            state[QStringLiteral("calculating")] = m.isCalculatingGameStats;
            state[QStringLiteral("postGame")] = m.moveToPostGameStats;
            state[QStringLiteral("alert")] =
                m.wordFeedbackInfo.showAlert ? m.wordFeedbackInfo.alertText : QString();
            state[QStringLiteral("notSent")] = QJsonArray::fromStringList(notSent_);
            QJsonArray ranks;
            for (const auto& r : m.allRanksArray)
                ranks.append(QJsonObject{{QStringLiteral("uid"), r.uid}, {QStringLiteral("score"), r.score}});
            state[QStringLiteral("ranks")] = ranks;
            QJsonArray deltas;
            for (const auto& d : game_->deltaArray())
                deltas.append(d.uid);
            state[QStringLiteral("deltas")] = deltas;
        }
        if (leaderboard_) {
            QJsonArray rows;
            for (const auto& row : leaderboard_->leaderboardArrayAsStructs())
                rows.append(row.uid);
            state[QStringLiteral("leaderboard")] = rows;
        }
        if (state == last_)
            return;
        last_ = state;
        emitLine({{QStringLiteral("state"), state}});
    }

    std::unique_ptr<LexaroVM> game_;
    std::unique_ptr<leaderboardVM> leaderboard_;
    QJsonObject last_;
    QString postGameFor_;
    QStringList notSent_; // the words LexaroVM gave back, oldest first
    bool publishing_ = false;
};

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Lexaro"));
    QGuiApplication::setApplicationName(QStringLiteral("lexaro"));

    QString error;
    const auto options = platform::loadOptionsFromArguments(QGuiApplication::arguments(), &error);
    if (!options) {
        std::fprintf(stderr, "driver: %s\n", qPrintable(error));
        return 2;
    }
    auto services = platform::AppServices::start(*options, &error);
    if (!services) {
        std::fprintf(stderr, "driver: %s\n", qPrintable(error));
        return 2;
    }
    services->install();

    auto driver = std::make_unique<Driver>();
    // Standard input is read on the main thread as it becomes readable: each whole line runs as it
    // arrives, and its end quits.
    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        if (n <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, size_t(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const auto line = QString::fromStdString(pending.substr(0, end));
            pending.erase(0, end + 1);
            driver->run(line);
        }
    });
    emitLine({{QStringLiteral("ready"), true}});
    const int status = QGuiApplication::exec();
    // The settings (and so the session) are written when the services go; the process then ends
    // without static destructors.
    driver->stop();
    services.reset();
    std::fflush(stdout);
    std::_Exit(status);
}
