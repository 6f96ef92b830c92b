#pragma once
// The live model's fields, written once. LexaroModel's members and properties and LiveModel's
// properties, getters, change signals and change comparison are all expanded from this list, so a
// new field is one line here. Each row: type as stored, type as QML reads it (whole numbers are read
// as double), name, initial value.

// clang-format off
#define LEXARO_MODEL_FIELDS(X) \
    X(QList<letterKey>, QList<letterKey>, row1, {}) \
    X(QList<letterKey>, QList<letterKey>, row2, {}) \
    X(QList<letterKey>, QList<letterKey>, row3, {}) \
    X(bool, bool, moveToPostGameStats, false) \
    X(qint64, double, gameTimeRemaining, 0) \
    X(qint64, double, betweenTimeRemaining, 0) \
    X(QList<playedWordStruct>, QList<playedWordStruct>, playedGamesArray, {}) \
    X(QList<allranksObj>, QList<allranksObj>, allRanksArray, {}) \
    X(QVariantMap, QVariantMap, allLetters, {}) /* letter to status text */ \
    X(QVariantMap, QVariantMap, allLettersForUse, {}) /* the newest game's letter map as stored (integers or texts) */ \
    X(QString, QString, gameID, {}) \
    X(qint64, double, score, 0) \
    X(gameSummaryObj, gameSummaryObj, summaryObj, {}) \
    X(ratingDoc, ratingDoc, ratingObjSummary, {}) \
    X(userStruct, userStruct, user, {}) \
    X(wordResultStruct, wordResultStruct, wordFeedbackInfo, {}) \
    X(gameAnalysisStruct, gameAnalysisStruct, gameAnalysisData, {}) \
    X(boardAnalysisStruct, boardAnalysisStruct, boardAnalysis, {}) \
    X(bestWordStruct, bestWordStruct, bestWordAnalysis, {}) \
    X(bool, bool, isCalculatingGameStats, false) \
    X(bool, bool, submitButtonIsAnimated, false) \
    X(QDateTime, QDateTime, gameDate, {}) \
    X(bool, bool, gameLoading, true) \
    X(qint64, double, numberPlayers, 2) \
    X(QStringList, QStringList, topThreeWords, {}) \
    X(QStringList, QStringList, allWordsPlayedStrings, {}) \
    X(QVariantList, QVariantList, allWordsPlayedAsFormattedObjects, {}) /* One map per played word */ \
    X(double, double, userRating, 0) \
    X(qint64, double, userRank, 0) \
    X(qint64, double, gamesPlayed, 0) \
    X(QString, QString, optedIn, QStringLiteral("true")) \
    X(QString, QString, wordDefinition, QStringLiteral("Definition loading")) \
    X(skipAdsStruct, skipAdsStruct, skipAds, {})
// clang-format on
