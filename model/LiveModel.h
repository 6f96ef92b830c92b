#pragma once
// The live model as QML reads it: one property and one change signal per field of LexaroModel, so
// that a read copies at most that field and a change re-evaluates only the bindings on that field.
// Reads always return the model as it stands; the change signals are coalesced: all writes within
// one turn of the event loop reach QML as at most one signal per field, and a field that ends the
// turn as it began it signals nothing. Whole numbers are published as QML numbers (double), exact
// for every value the game uses.

#include "model/LexaroModel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class LiveModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Reached as LexaroVM.model")
    Q_PROPERTY(QList<letterKey> row1 READ row1 NOTIFY row1Changed)
    Q_PROPERTY(QList<letterKey> row2 READ row2 NOTIFY row2Changed)
    Q_PROPERTY(QList<letterKey> row3 READ row3 NOTIFY row3Changed)
    Q_PROPERTY(bool moveToPostGameStats READ moveToPostGameStats NOTIFY moveToPostGameStatsChanged)
    Q_PROPERTY(double gameTimeRemaining READ gameTimeRemaining NOTIFY gameTimeRemainingChanged)
    Q_PROPERTY(double betweenTimeRemaining READ betweenTimeRemaining NOTIFY betweenTimeRemainingChanged)
    Q_PROPERTY(QList<playedWordStruct> playedGamesArray READ playedGamesArray NOTIFY playedGamesArrayChanged)
    Q_PROPERTY(QList<allranksObj> allRanksArray READ allRanksArray NOTIFY allRanksArrayChanged)
    Q_PROPERTY(QVariantMap allLetters READ allLetters NOTIFY allLettersChanged)
    Q_PROPERTY(QVariantMap allLettersForUse READ allLettersForUse NOTIFY allLettersForUseChanged)
    Q_PROPERTY(QString gameID READ gameID NOTIFY gameIDChanged)
    Q_PROPERTY(double score READ score NOTIFY scoreChanged)
    Q_PROPERTY(gameSummaryObj summaryObj READ summaryObj NOTIFY summaryObjChanged)
    Q_PROPERTY(ratingDoc ratingObjSummary READ ratingObjSummary NOTIFY ratingObjSummaryChanged)
    Q_PROPERTY(userStruct user READ user NOTIFY userChanged)
    Q_PROPERTY(wordResultStruct wordFeedbackInfo READ wordFeedbackInfo NOTIFY wordFeedbackInfoChanged)
    Q_PROPERTY(gameAnalysisStruct gameAnalysisData READ gameAnalysisData NOTIFY gameAnalysisDataChanged)
    Q_PROPERTY(boardAnalysisStruct boardAnalysis READ boardAnalysis NOTIFY boardAnalysisChanged)
    Q_PROPERTY(bestWordStruct bestWordAnalysis READ bestWordAnalysis NOTIFY bestWordAnalysisChanged)
    Q_PROPERTY(bool isCalculatingGameStats READ isCalculatingGameStats NOTIFY isCalculatingGameStatsChanged)
    Q_PROPERTY(bool submitButtonIsAnimated READ submitButtonIsAnimated NOTIFY submitButtonIsAnimatedChanged)
    Q_PROPERTY(QDateTime gameDate READ gameDate NOTIFY gameDateChanged)
    Q_PROPERTY(bool gameLoading READ gameLoading NOTIFY gameLoadingChanged)
    Q_PROPERTY(double numberPlayers READ numberPlayers NOTIFY numberPlayersChanged)
    Q_PROPERTY(QStringList topThreeWords READ topThreeWords NOTIFY topThreeWordsChanged)
    Q_PROPERTY(
        QStringList allWordsPlayedStrings READ allWordsPlayedStrings NOTIFY allWordsPlayedStringsChanged)
    Q_PROPERTY(QVariantList allWordsPlayedAsFormattedObjects READ allWordsPlayedAsFormattedObjects NOTIFY
                   allWordsPlayedAsFormattedObjectsChanged)
    Q_PROPERTY(double userRating READ userRating NOTIFY userRatingChanged)
    Q_PROPERTY(double userRank READ userRank NOTIFY userRankChanged)
    Q_PROPERTY(double gamesPlayed READ gamesPlayed NOTIFY gamesPlayedChanged)
    Q_PROPERTY(QString optedIn READ optedIn NOTIFY optedInChanged)
    Q_PROPERTY(QString wordDefinition READ wordDefinition NOTIFY wordDefinitionChanged)
    Q_PROPERTY(skipAdsStruct skipAds READ skipAds NOTIFY skipAdsChanged)

public:
    // Publishes `model`, which must outlive this object.
    explicit LiveModel(const LexaroModel& model, QObject* parent = nullptr);

    // Says that the model was written: the change signals follow in this turn of the event loop.
    void markChanged();
    // Sends the change signals now (tests, and the end of a turn).
    void notifyChanges();

    [[nodiscard]] const QList<letterKey>& row1() const { return model_.row1; }
    [[nodiscard]] const QList<letterKey>& row2() const { return model_.row2; }
    [[nodiscard]] const QList<letterKey>& row3() const { return model_.row3; }
    [[nodiscard]] bool moveToPostGameStats() const { return model_.moveToPostGameStats; }
    [[nodiscard]] double gameTimeRemaining() const { return double(model_.gameTimeRemaining); }
    [[nodiscard]] double betweenTimeRemaining() const { return double(model_.betweenTimeRemaining); }
    [[nodiscard]] const QList<playedWordStruct>& playedGamesArray() const { return model_.playedGamesArray; }
    [[nodiscard]] const QList<allranksObj>& allRanksArray() const { return model_.allRanksArray; }
    [[nodiscard]] const QVariantMap& allLetters() const { return model_.allLetters; }
    [[nodiscard]] const QVariantMap& allLettersForUse() const { return model_.allLettersForUse; }
    [[nodiscard]] const QString& gameID() const { return model_.gameID; }
    [[nodiscard]] double score() const { return double(model_.score); }
    [[nodiscard]] const gameSummaryObj& summaryObj() const { return model_.summaryObj; }
    [[nodiscard]] const ratingDoc& ratingObjSummary() const { return model_.ratingObjSummary; }
    [[nodiscard]] const userStruct& user() const { return model_.user; }
    [[nodiscard]] const wordResultStruct& wordFeedbackInfo() const { return model_.wordFeedbackInfo; }
    [[nodiscard]] const gameAnalysisStruct& gameAnalysisData() const { return model_.gameAnalysisData; }
    [[nodiscard]] const boardAnalysisStruct& boardAnalysis() const { return model_.boardAnalysis; }
    [[nodiscard]] const bestWordStruct& bestWordAnalysis() const { return model_.bestWordAnalysis; }
    [[nodiscard]] bool isCalculatingGameStats() const { return model_.isCalculatingGameStats; }
    [[nodiscard]] bool submitButtonIsAnimated() const { return model_.submitButtonIsAnimated; }
    [[nodiscard]] const QDateTime& gameDate() const { return model_.gameDate; }
    [[nodiscard]] bool gameLoading() const { return model_.gameLoading; }
    [[nodiscard]] double numberPlayers() const { return double(model_.numberPlayers); }
    [[nodiscard]] const QStringList& topThreeWords() const { return model_.topThreeWords; }
    [[nodiscard]] const QStringList& allWordsPlayedStrings() const { return model_.allWordsPlayedStrings; }
    [[nodiscard]] const QVariantList& allWordsPlayedAsFormattedObjects() const {
        return model_.allWordsPlayedAsFormattedObjects;
    }
    [[nodiscard]] double userRating() const { return model_.userRating; }
    [[nodiscard]] double userRank() const { return double(model_.userRank); }
    [[nodiscard]] double gamesPlayed() const { return double(model_.gamesPlayed); }
    [[nodiscard]] const QString& optedIn() const { return model_.optedIn; }
    [[nodiscard]] const QString& wordDefinition() const { return model_.wordDefinition; }
    [[nodiscard]] const skipAdsStruct& skipAds() const { return model_.skipAds; }

signals:
    void row1Changed();
    void row2Changed();
    void row3Changed();
    void moveToPostGameStatsChanged();
    void gameTimeRemainingChanged();
    void betweenTimeRemainingChanged();
    void playedGamesArrayChanged();
    void allRanksArrayChanged();
    void allLettersChanged();
    void allLettersForUseChanged();
    void gameIDChanged();
    void scoreChanged();
    void summaryObjChanged();
    void ratingObjSummaryChanged();
    void userChanged();
    void wordFeedbackInfoChanged();
    void gameAnalysisDataChanged();
    void boardAnalysisChanged();
    void bestWordAnalysisChanged();
    void isCalculatingGameStatsChanged();
    void submitButtonIsAnimatedChanged();
    void gameDateChanged();
    void gameLoadingChanged();
    void numberPlayersChanged();
    void topThreeWordsChanged();
    void allWordsPlayedStringsChanged();
    void allWordsPlayedAsFormattedObjectsChanged();
    void userRatingChanged();
    void userRankChanged();
    void gamesPlayedChanged();
    void optedInChanged();
    void wordDefinitionChanged();
    void skipAdsChanged();

private:
    const LexaroModel& model_;
    LexaroModel notified_; // the model as QML last heard of it
    bool pending_ = false;
};
