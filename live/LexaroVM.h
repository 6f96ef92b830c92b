#pragma once
// The one live-game view model: holds the whole live game state, follows the newest game and the
// player's documents, runs the game clock against the server's time, submits words and loads a
// finished game's results, ratings and analysis.

#include "model/LexaroModel.h"
#include "model/LiveModel.h"
#include "platform/CallableFunctions.h"
#include "platform/DocumentStore.h"
#include "platform/Scheduler.h"

#include <QJSValue>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

// One player's rating change in a game; reached as LexaroVM::ratingDelta.
class ratingDelta {
    Q_GADGET
    QML_VALUE_TYPE(ratingDelta)
    Q_PROPERTY(double delta MEMBER delta)
    Q_PROPERTY(bool didPlayThreeWords MEMBER didPlayThreeWords)
    Q_PROPERTY(QString gameID MEMBER gameID)
    Q_PROPERTY(bool newUser MEMBER newUser)
    Q_PROPERTY(QString uid MEMBER uid)
    Q_PROPERTY(QUuid id MEMBER id)
public:
    double delta = 0; // the stored change times 100
    bool didPlayThreeWords = false;
    QString gameID;
    bool newUser = false;
    QString uid;
    QUuid id = QUuid::createUuid();
    friend bool operator==(const ratingDelta&, const ratingDelta&) = default;
};

class LexaroVM : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QDateTime timeAdsSkipped READ timeAdsSkipped NOTIFY timeAdsSkippedChanged)
    Q_PROPERTY(QStringList playersInGame READ playersInGame NOTIFY playersInGameChanged)
    Q_PROPERTY(QList<ratingDelta> deltaArray READ deltaArray NOTIFY deltaArrayChanged)
    // QML reads the model field by field; C++ reads model() and hears of every write by modelChanged().
    Q_PROPERTY(LiveModel* model READ liveModel CONSTANT)
public:
    using ratingDelta = ::ratingDelta;
    using Completion = std::function<void(const QString& result)>;

    explicit LexaroVM(QObject* parent = nullptr);
    ~LexaroVM() override;

    [[nodiscard]] QDateTime timeAdsSkipped() const { return timeAdsSkipped_; }
    [[nodiscard]] QStringList playersInGame() const { return playersInGame_; }
    [[nodiscard]] QList<ratingDelta> deltaArray() const { return deltaArray_; }
    [[nodiscard]] LexaroModel model() const { return model_; }
    [[nodiscard]] const LexaroModel& modelRef() const { return model_; }
    [[nodiscard]] LiveModel* liveModel() const { return live_; }

    // The three fields the screens write.
    Q_INVOKABLE void setWordFeedbackInfo(const wordResultStruct& feedback);
    Q_INVOKABLE void clearWordFeedback();
    Q_INVOKABLE void setMoveToPostGameStats(bool value);
    Q_INVOKABLE void setOptedIn(const QString& value);

    // Player record and settings.
    Q_INVOKABLE void updateCountry(const QString& country, const QString& countryCode);
    void loadAlertPreference();
    Q_INVOKABLE void listenTimeWatchedAd(const QString& uid);
    Q_INVOKABLE void setTimeOfAlert(double seconds);
    Q_INVOKABLE void setAutoJoin(bool on);
    Q_INVOKABLE void getUserData();
    void updateUsername(const QString& username, Completion completion);
    Q_INVOKABLE void updateUsername(const QString& username, const QJSValue& completion);
    Q_INVOKABLE void initAutoplay();
    void fetchCountryFromIP();
    // Whole days from `first` to `second` as the scheduler's calendar counts them.
    [[nodiscard]] static qint64 daysBetween(const QDateTime& first, const QDateTime& second);
    static void printCountryUpdateError(const std::optional<platform::CallableError>& error);

    // Game clock.
    Q_INVOKABLE void listenLatestGame();
    Q_INVOKABLE void listenOptIn(const QString& gameID);
    Q_INVOKABLE void listenPlayersInGame();

    // Word submission and played words.
    Q_INVOKABLE void submitWord(const QString& word);
    // The alert text of a word that did not reach a network host.
    static inline const QString kNotSentAlert = QStringLiteral("Not sent!");
    Q_INVOKABLE void listenWordsPlayed(const QString& gameID);
    static void sortPlayedWords(QList<playedWordStruct>& words);
    static void sortAnswers(QList<answerObj>& answers);
    // rank / total x 100 rounded up, exactly; 0 for a total of 0 or less.
    [[nodiscard]] static qint64 wordPercent(qint64 rank, qint64 total);

    // Finished-game results, ratings and analysis.
    Q_INVOKABLE void getGameResults(const QString& gameID, const QString& uid);
    Q_INVOKABLE void listenRatingChanges(const QString& gameID);
    Q_INVOKABLE void getRatingForGame(const QString& gameID, const QString& uid);
    Q_INVOKABLE void getGameAnalysis(const QString& gameID, const QString& uid);
    void getDefinition(const QString& word, Completion completion);
    Q_INVOKABLE void getDefinition(const QString& word, const QJSValue& completion);

    // Calls shared with the screens.
    Q_INVOKABLE void warmUpFunctions();
    // The join control's call: "optInToPlay" with no data.
    Q_INVOKABLE void optInToPlay();
    Q_INVOKABLE QList<letterKey> keyboardRow1(const QVariantMap& letters) const;
    Q_INVOKABLE QList<letterKey> keyboardRow2(const QVariantMap& letters) const;
    Q_INVOKABLE QList<letterKey> keyboardRow3(const QVariantMap& letters) const;
    [[nodiscard]] static platform::CallableFunctions& functionsClient();
    static void printCallableError(const docs::Value& data,
                                   const std::optional<platform::CallableError>& error);
    static void warmUpFollowUp(const docs::Value& data, const std::optional<platform::CallableError>& error);

    // Tests: removes every listener registration, stops both game timers and forgets the clock's
    // bookkeeping, so that each test starts from a clean module.
    static void resetModuleStateForTests();
    // Tests: edits the model in place as one published change, which QML hears of at once.
    void editModelForTests(const std::function<void(LexaroModel&)>& edit);

signals:
    void timeAdsSkippedChanged();
    void playersInGameChanged();
    void deltaArrayChanged();
    void modelChanged();
    // A submitted word did not reach the game host: the game screen gives it back to the player.
    void wordNotSent(const QString& word);

private:
    struct CounterCell;

    // Writes one field of `model` as one published change.
    template <typename T, typename V> void setField(T LexaroModel::*field, V&& value) {
        model_.*field = std::forward<V>(value);
        published();
    }
    // After every write: C++ hears of it at once, QML once per turn of the event loop.
    void published();
    void setUser(const userStruct& user);
    [[nodiscard]] userStruct placeholderUser() const;
    [[nodiscard]] QString recordType() const;
    using DocumentHandler = std::function<void(LexaroVM&, const platform::DocumentSnapshot&,
                                               const std::optional<platform::StoreError>&)>;
    using QueryHandler = std::function<void(LexaroVM&, const std::vector<platform::DocumentSnapshot>&,
                                            const std::optional<platform::StoreError>&)>;
    // Replaces the registration held in `slot` with a listener whose results go to `handler`
    // for as long as this view model lives; with `reader`, each snapshot comes with what it made.
    void listenDocument(platform::ListenerRegistration& slot, const QString& path, DocumentHandler handler,
                        platform::SnapshotReader reader = {});
    void listenQuery(platform::ListenerRegistration& slot, const platform::Query& query,
                     QueryHandler handler);
    void setPlayersInGame(QStringList players);
    void setDeltaArray(QList<ratingDelta> deltas);
    void resetKeyboard();
    void setKeyboard(const QVariantMap& letters);

    void submitWordResult(const docs::Value& data, const std::optional<platform::CallableError>& error,
                          const QString& typedWord, const QString& gameID);
    void wordsPlayedChanged(const std::vector<platform::DocumentSnapshot>& documents,
                            const std::optional<platform::StoreError>& error, const QString& gameID);
    void rebuildPlayedWords(const QList<playedWordStruct>& words);

    void latestGameChanged(const std::vector<platform::DocumentSnapshot>& documents,
                           const std::optional<platform::StoreError>& error, double gameLength,
                           const std::optional<QString>& uid);
    void startGameClock(const docs::Value& data, const std::optional<platform::CallableError>& error,
                        const docs::Map& game, docs::Timestamp start, double gameLength,
                        const std::optional<QString>& uid, quint64 snapshotNumber);
    // Starts `timer` with a new counter cell; each second runs `tick` on it.
    void scheduleTick(platform::TimerHandle& timer,
                      void (LexaroVM::*tick)(const std::shared_ptr<CounterCell>&), qint64 count,
                      docs::Timestamp start);
    // Asks for the server's time; the answer sets the cell to the whole seconds left of `length`.
    static void resync(const std::shared_ptr<CounterCell>& cell, double length);
    void gameTick(const std::shared_ptr<CounterCell>& cell);
    void betweenGamesTick(const std::shared_ptr<CounterCell>& cell);
    void optInChanged(const platform::DocumentSnapshot& snapshot,
                      const std::optional<platform::StoreError>& error);
    // The players-online snapshot handler; the name playersInGameChanged belongs to the notification.
    void playersOnlineChanged(const std::vector<platform::DocumentSnapshot>& documents,
                              const std::optional<platform::StoreError>& error);

    void userDocumentChanged(const platform::DocumentSnapshot& snapshot,
                             const std::optional<platform::StoreError>& error);
    void timeWatchedAdChanged(const platform::DocumentSnapshot& snapshot,
                              const std::optional<platform::StoreError>& error);
    void countryFromIPReceived(const std::optional<QByteArray>& body);

    void gameResultsChanged(const platform::DocumentSnapshot& snapshot,
                            const std::optional<platform::StoreError>& error, const QString& uid);
    void ratingChangesChanged(const platform::DocumentSnapshot& snapshot,
                              const std::optional<platform::StoreError>& error);
    void ratingDocumentChanged(const platform::DocumentSnapshot& snapshot,
                               const std::optional<platform::StoreError>& error);
    void gameAnalysisChanged(const platform::DocumentSnapshot& snapshot,
                             const std::optional<platform::StoreError>& error);

    QDateTime timeAdsSkipped_;
    QStringList playersInGame_;
    QList<ratingDelta> deltaArray_;
    LexaroModel model_;
    LiveModel* live_; // a child; reads model_
    // The alert duration that player-record snapshots carry into the record.
    double recordAlertDuration_ = 0;
};
