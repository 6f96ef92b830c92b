#include "model/LiveModel.h"

#include <QMetaObject>

LiveModel::LiveModel(const LexaroModel& model, QObject* parent)
    : QObject(parent), model_(model), notified_(model) {}

void LiveModel::markChanged() {
    if (pending_)
        return;
    pending_ = true;
    QMetaObject::invokeMethod(this, &LiveModel::notifyChanges, Qt::QueuedConnection);
}

void LiveModel::notifyChanges() {
    // Cleared first: a binding that writes the model while being told schedules the next pass.
    pending_ = false;
    if (!(model_.row1 == notified_.row1)) {
        notified_.row1 = model_.row1;
        emit row1Changed();
    }
    if (!(model_.row2 == notified_.row2)) {
        notified_.row2 = model_.row2;
        emit row2Changed();
    }
    if (!(model_.row3 == notified_.row3)) {
        notified_.row3 = model_.row3;
        emit row3Changed();
    }
    if (!(model_.moveToPostGameStats == notified_.moveToPostGameStats)) {
        notified_.moveToPostGameStats = model_.moveToPostGameStats;
        emit moveToPostGameStatsChanged();
    }
    if (!(model_.gameTimeRemaining == notified_.gameTimeRemaining)) {
        notified_.gameTimeRemaining = model_.gameTimeRemaining;
        emit gameTimeRemainingChanged();
    }
    if (!(model_.betweenTimeRemaining == notified_.betweenTimeRemaining)) {
        notified_.betweenTimeRemaining = model_.betweenTimeRemaining;
        emit betweenTimeRemainingChanged();
    }
    if (!(model_.playedGamesArray == notified_.playedGamesArray)) {
        notified_.playedGamesArray = model_.playedGamesArray;
        emit playedGamesArrayChanged();
    }
    if (!(model_.allRanksArray == notified_.allRanksArray)) {
        notified_.allRanksArray = model_.allRanksArray;
        emit allRanksArrayChanged();
    }
    if (!(model_.allLetters == notified_.allLetters)) {
        notified_.allLetters = model_.allLetters;
        emit allLettersChanged();
    }
    if (!(model_.allLettersForUse == notified_.allLettersForUse)) {
        notified_.allLettersForUse = model_.allLettersForUse;
        emit allLettersForUseChanged();
    }
    if (!(model_.gameID == notified_.gameID)) {
        notified_.gameID = model_.gameID;
        emit gameIDChanged();
    }
    if (!(model_.score == notified_.score)) {
        notified_.score = model_.score;
        emit scoreChanged();
    }
    if (!(model_.summaryObj == notified_.summaryObj)) {
        notified_.summaryObj = model_.summaryObj;
        emit summaryObjChanged();
    }
    if (!(model_.ratingObjSummary == notified_.ratingObjSummary)) {
        notified_.ratingObjSummary = model_.ratingObjSummary;
        emit ratingObjSummaryChanged();
    }
    if (!(model_.user == notified_.user)) {
        notified_.user = model_.user;
        emit userChanged();
    }
    if (!(model_.wordFeedbackInfo == notified_.wordFeedbackInfo)) {
        notified_.wordFeedbackInfo = model_.wordFeedbackInfo;
        emit wordFeedbackInfoChanged();
    }
    if (!(model_.gameAnalysisData == notified_.gameAnalysisData)) {
        notified_.gameAnalysisData = model_.gameAnalysisData;
        emit gameAnalysisDataChanged();
    }
    if (!(model_.boardAnalysis == notified_.boardAnalysis)) {
        notified_.boardAnalysis = model_.boardAnalysis;
        emit boardAnalysisChanged();
    }
    if (!(model_.bestWordAnalysis == notified_.bestWordAnalysis)) {
        notified_.bestWordAnalysis = model_.bestWordAnalysis;
        emit bestWordAnalysisChanged();
    }
    if (!(model_.isCalculatingGameStats == notified_.isCalculatingGameStats)) {
        notified_.isCalculatingGameStats = model_.isCalculatingGameStats;
        emit isCalculatingGameStatsChanged();
    }
    if (!(model_.submitButtonIsAnimated == notified_.submitButtonIsAnimated)) {
        notified_.submitButtonIsAnimated = model_.submitButtonIsAnimated;
        emit submitButtonIsAnimatedChanged();
    }
    if (!(model_.gameDate == notified_.gameDate)) {
        notified_.gameDate = model_.gameDate;
        emit gameDateChanged();
    }
    if (!(model_.gameLoading == notified_.gameLoading)) {
        notified_.gameLoading = model_.gameLoading;
        emit gameLoadingChanged();
    }
    if (!(model_.numberPlayers == notified_.numberPlayers)) {
        notified_.numberPlayers = model_.numberPlayers;
        emit numberPlayersChanged();
    }
    if (!(model_.topThreeWords == notified_.topThreeWords)) {
        notified_.topThreeWords = model_.topThreeWords;
        emit topThreeWordsChanged();
    }
    if (!(model_.allWordsPlayedStrings == notified_.allWordsPlayedStrings)) {
        notified_.allWordsPlayedStrings = model_.allWordsPlayedStrings;
        emit allWordsPlayedStringsChanged();
    }
    if (!(model_.allWordsPlayedAsFormattedObjects == notified_.allWordsPlayedAsFormattedObjects)) {
        notified_.allWordsPlayedAsFormattedObjects = model_.allWordsPlayedAsFormattedObjects;
        emit allWordsPlayedAsFormattedObjectsChanged();
    }
    if (!(model_.userRating == notified_.userRating)) {
        notified_.userRating = model_.userRating;
        emit userRatingChanged();
    }
    if (!(model_.userRank == notified_.userRank)) {
        notified_.userRank = model_.userRank;
        emit userRankChanged();
    }
    if (!(model_.gamesPlayed == notified_.gamesPlayed)) {
        notified_.gamesPlayed = model_.gamesPlayed;
        emit gamesPlayedChanged();
    }
    if (!(model_.optedIn == notified_.optedIn)) {
        notified_.optedIn = model_.optedIn;
        emit optedInChanged();
    }
    if (!(model_.wordDefinition == notified_.wordDefinition)) {
        notified_.wordDefinition = model_.wordDefinition;
        emit wordDefinitionChanged();
    }
    if (!(model_.skipAds == notified_.skipAds)) {
        notified_.skipAds = model_.skipAds;
        emit skipAdsChanged();
    }
}
