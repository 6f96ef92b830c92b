#pragma once
// The whole live game state, one value published by LexaroVM as `model`.

#include "model/ModelRecords.h"

class LexaroModel {
    Q_GADGET
    QML_VALUE_TYPE(lexaroModel)
    Q_PROPERTY(QList<letterKey> row1 MEMBER row1)
    Q_PROPERTY(QList<letterKey> row2 MEMBER row2)
    Q_PROPERTY(QList<letterKey> row3 MEMBER row3)
    Q_PROPERTY(bool moveToPostGameStats MEMBER moveToPostGameStats)
    Q_PROPERTY(qint64 gameTimeRemaining MEMBER gameTimeRemaining)
    Q_PROPERTY(qint64 betweenTimeRemaining MEMBER betweenTimeRemaining)
    Q_PROPERTY(QList<playedWordStruct> playedGamesArray MEMBER playedGamesArray)
    Q_PROPERTY(QList<allranksObj> allRanksArray MEMBER allRanksArray)
    Q_PROPERTY(QVariantMap allLetters MEMBER allLetters)
    Q_PROPERTY(QVariantMap allLettersForUse MEMBER allLettersForUse)
    Q_PROPERTY(QString gameID MEMBER gameID)
    Q_PROPERTY(qint64 score MEMBER score)
    Q_PROPERTY(gameSummaryObj summaryObj MEMBER summaryObj)
    Q_PROPERTY(ratingDoc ratingObjSummary MEMBER ratingObjSummary)
    Q_PROPERTY(userStruct user MEMBER user)
    Q_PROPERTY(wordResultStruct wordFeedbackInfo MEMBER wordFeedbackInfo)
    Q_PROPERTY(gameAnalysisStruct gameAnalysisData MEMBER gameAnalysisData)
    Q_PROPERTY(boardAnalysisStruct boardAnalysis MEMBER boardAnalysis)
    Q_PROPERTY(bestWordStruct bestWordAnalysis MEMBER bestWordAnalysis)
    Q_PROPERTY(bool isCalculatingGameStats MEMBER isCalculatingGameStats)
    Q_PROPERTY(bool submitButtonIsAnimated MEMBER submitButtonIsAnimated)
    Q_PROPERTY(QDateTime gameDate MEMBER gameDate)
    Q_PROPERTY(bool gameLoading MEMBER gameLoading)
    Q_PROPERTY(qint64 numberPlayers MEMBER numberPlayers)
    Q_PROPERTY(QStringList topThreeWords MEMBER topThreeWords)
    Q_PROPERTY(QStringList allWordsPlayedStrings MEMBER allWordsPlayedStrings)
    Q_PROPERTY(QVariantList allWordsPlayedAsFormattedObjects MEMBER allWordsPlayedAsFormattedObjects)
    Q_PROPERTY(double userRating MEMBER userRating)
    Q_PROPERTY(qint64 userRank MEMBER userRank)
    Q_PROPERTY(qint64 gamesPlayed MEMBER gamesPlayed)
    Q_PROPERTY(QString optedIn MEMBER optedIn)
    Q_PROPERTY(QString wordDefinition MEMBER wordDefinition)
    Q_PROPERTY(skipAdsStruct skipAds MEMBER skipAds)
public:
    LexaroModel();

    // Rebuilds the three rows with every letter "disabled"; the letter maps stay.
    void resetKeyboard();
    // Stores `letters` as allLetters and rebuilds the rows from it; a map lacking one of "A" to "Z"
    // changes nothing.
    void setKeyboard(const QVariantMap& letters);

    QList<letterKey> row1;
    QList<letterKey> row2;
    QList<letterKey> row3;
    bool moveToPostGameStats = false;
    qint64 gameTimeRemaining = 0;
    qint64 betweenTimeRemaining = 0;
    QList<playedWordStruct> playedGamesArray;
    QList<allranksObj> allRanksArray;
    QVariantMap allLetters;       // letter to status text
    QVariantMap allLettersForUse; // the newest game's letter map as stored (integers or texts)
    QString gameID;
    qint64 score = 0;
    gameSummaryObj summaryObj;
    ratingDoc ratingObjSummary;
    userStruct user;
    wordResultStruct wordFeedbackInfo;
    gameAnalysisStruct gameAnalysisData;
    boardAnalysisStruct boardAnalysis;
    bestWordStruct bestWordAnalysis;
    bool isCalculatingGameStats = false;
    bool submitButtonIsAnimated = false;
    QDateTime gameDate;
    bool gameLoading = true;
    qint64 numberPlayers = 2;
    QStringList topThreeWords;
    QStringList allWordsPlayedStrings;
    QVariantList allWordsPlayedAsFormattedObjects; // one map per played word
    double userRating = 0;
    qint64 userRank = 0;
    qint64 gamesPlayed = 0;
    QString optedIn = QStringLiteral("true");
    QString wordDefinition = QStringLiteral("Definition loading");
    skipAdsStruct skipAds;

    friend bool operator==(const LexaroModel&, const LexaroModel&) = default;
};

// The board's rows, in keyboard order.
inline constexpr const char* kKeyboardRow1 = "QWERTYUIOP";
inline constexpr const char* kKeyboardRow2 = "ASDFGHJKL";
inline constexpr const char* kKeyboardRow3 = "ZXCVBNM";

// One row of keys for `letters` (letter to status text), each key with a fresh id; a letter the
// map lacks is drawn "disabled".
[[nodiscard]] QList<letterKey> buildKeyRow(const char* rowLetters, const QVariantMap& letters);
