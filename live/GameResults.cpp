/*
 * Loads a finished game's results, the players' rating changes and the signed-in player's rating
 * outcome from store documents into the model. getGameResults listens to the game's "games2"
 * document with a reader, readResults, that turns the "allranks" list into result records wherever
 * the store reads the snapshot. gameResultsChanged then takes those records from the snapshot and
 * publishes them with the board and best-word analyses and the player's rank. listenRatingChanges
 * and getRatingForGame each follow one document and turn its maps into a ratingDelta list or a
 * ratingDoc. Each listener sits in its own module-state slot, so a new call replaces the previous
 * one.
 */
#include "live/LexaroVM.h"

#include "live/LiveState.h"
#include "platform/DocRead.h"
#include "platform/Log.h"

namespace {

answerObj answerEntry(const docs::Map& entry) {
    // Missing fields keep their defaults: a "time" that is absent or unparsable leaves answer.time
    // as default-constructed.
    answerObj answer;
    if (auto time = platform::readDate(entry, "time"))
        answer.time = *time;
    answer.value = platform::readInt(entry, "value");
    answer.word = platform::readText(entry, "word");
    answer.wordPercent = platform::readInt(entry, "wordPercent");
    answer.wordRank = platform::readInt(entry, "wordRank");
    return answer;
}

QList<answerObj> answerEntries(const docs::Map& player) {
    QList<answerObj> answers;
    // A missing "answerArray", or one holding a non-map item, yields a single answer built from an
    // empty map rather than an empty list.
    if (auto entries = live::mapList(player, "answerArray")) {
        for (const docs::Map* entry : *entries)
            answers.append(answerEntry(*entry));
    } else {
        answers.append(answerEntry(docs::Map{}));
    }
    // Sorted before return, so every record's answers come out in sortAnswers order.
    LexaroVM::sortAnswers(answers);
    return answers;
}

// One player's result; nullopt without a usable "gameLetters" map.
std::optional<allranksObj> allranksEntry(const docs::Map& entry) {
    const auto gameLetters = platform::stringMapAt(entry, "gameLetters");
    if (!gameLetters)
        return std::nullopt;
    allranksObj result;
    result.answerArray = answerEntries(entry);
    result.avgwordank2 = platform::readReal(entry, "avgwordank2");
    result.avgwordrank = platform::readReal(entry, "avgwordank");
    result.country = platform::readText(entry, "country");
    if (auto date = platform::readDate(entry, "gameDate"))
        result.gameDate = *date;
    result.gameID = platform::readText(entry, "gameID");
    result.gameLetters = *gameLetters;
    result.highestword = platform::readText(entry, "highestword");
    result.highestwordvalue = platform::readInt(entry, "highestwordvalue");
    result.premium = platform::readBool(entry, "premium");
    result.rank = platform::readInt(entry, "rank");
    result.score = platform::readInt(entry, "score");
    result.totalplayers = platform::readInt(entry, "totalplayers");
    result.uid = platform::readText(entry, "uid");
    result.username = platform::readText(entry, "username");
    result.value = platform::readInt(entry, "value");
    return result;
}

std::optional<QList<allranksObj>> allranksEntries(const std::vector<const docs::Map*>& entries) {
    QList<allranksObj> results;
    for (const docs::Map* entry : entries) {
        auto result = allranksEntry(*entry);
        // All or nothing: one entry without "gameLetters" makes the whole list nullopt, so no
        // partial ranking is shown. An empty input gives an empty list.
        if (!result)
            return std::nullopt;
        results.append(*result);
    }
    return results;
}

// A results document's entries as records; nullopt when one of them cannot be shown.
using ResultRecords = std::optional<QList<allranksObj>>;

// Made wherever the store reads the document: with a thousand players and more, off the main thread.
std::shared_ptr<const void> readResults(const platform::DocumentSnapshot& snapshot) {
    // A missing document, or an "allranks" that is not a list of maps, gives a null pointer.
    // Otherwise the result is a shared ResultRecords, which may itself be nullopt.
    const auto entries = snapshot.exists ? live::mapList(snapshot.data, "allranks") : std::nullopt;
    if (!entries)
        return nullptr;
    // Type-erased to shared_ptr<const void>; gameResultsChanged casts it back to ResultRecords, so
    // the two must stay the same type.
    return std::make_shared<const ResultRecords>(allranksEntries(*entries));
}

ratingDelta ratingDeltaEntry(const docs::Map& entry) {
    ratingDelta change;
    // The stored change is scaled by 100: 0.125 becomes 12.5.
    change.delta = platform::readReal(entry, "ratingDelta") * 100;
    change.uid = platform::readText(entry, "uid");
    // didPlayThreeWords and newUser default to true when missing; the game id comes from the
    // lowercase "gameid" key.
    change.didPlayThreeWords = platform::readBool(entry, "didPlayThreeWords", true);
    change.gameID = platform::readText(entry, "gameid");
    change.newUser = platform::readBool(entry, "newUser", true);
    return change;
}

QString describe(const QList<ratingDelta>& deltas) {
    QStringList entries;
    for (const auto& d : deltas)
        entries.append(QStringLiteral("ratingDelta(delta: %1, didPlayThreeWords: %2, gameID: \"%3\", "
                                      "newUser: %4, uid: \"%5\", id: %6)")
                           .arg(QString::number(d.delta),
                                d.didPlayThreeWords ? QStringLiteral("true") : QStringLiteral("false"),
                                d.gameID, d.newUser ? QStringLiteral("true") : QStringLiteral("false"), d.uid,
                                d.id.toString(QUuid::WithoutBraces)));
    // Builds a debug line such as [ratingDelta(delta: 12.5, ...), ...]; an empty list gives [].
    return QLatin1Char('[') + entries.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// The outcome written when the document is missing (exists false) or lacks "newuser" (must play three).
ratingDoc fixedRatingDoc(bool mustPlayThree) {
    // Two fixed outcomes. false gives newUser true and exists false; true gives newUser false,
    // exists true, and fixed username and topNRating markers.
    ratingDoc outcome;
    outcome.newUser = !mustPlayThree;
    outcome.exists = mustPlayThree;
    if (mustPlayThree) {
        outcome.ratingObj.username = QStringLiteral("mustplay3");
        outcome.topNRating = 123456789.0;
    }
    return outcome;
}

std::optional<ratingDoc> ratingOutcome(const docs::Map& data, const docs::Map& entry) {
    const auto date = platform::readDate(entry, "date");
    // An entry without a parsable "date" yields no outcome, and the caller leaves the summary
    // unchanged.
    if (!date)
        return std::nullopt;
    ratingDoc outcome;
    const docs::Value* newUser = docs::find(data, "newuser");
    // newUser defaults to true unless "newuser" holds a boolean; a non-boolean value counts as
    // true.
    outcome.newUser = newUser && newUser->boolean() ? *newUser->boolean() : true;
    ratingObj& rating = outcome.ratingObj;
    rating.avgwordrank = platform::readReal(entry, "avgwordrank");
    rating.country = platform::readText(entry, "country");
    rating.date = *date;
    rating.gameNumber = platform::readInt(entry, "gameNumber");
    rating.gameid = platform::readText(entry, "gameid");
    rating.premium = platform::readText(entry, "premium");
    rating.previousrating = platform::readReal(entry, "previousrating");
    rating.ratingdelta = platform::readReal(entry, "ratingdelta");
    rating.topNRating = platform::readReal(entry, "topNRating");
    rating.uid = platform::readText(entry, "uid");
    rating.username = platform::readText(entry, "username");
    // The date, previous rating, delta and top-N rating are copied to the outcome's top level as
    // well as kept in ratingObj.
    outcome.date = *date;
    outcome.previousrating = rating.previousrating;
    outcome.ratingDelta = rating.ratingdelta;
    outcome.topNRating = rating.topNRating;
    outcome.exists = true;
    return outcome;
}

} // namespace

void LexaroVM::getGameResults(const QString& gameID, const QString& uid) {
    // An empty gameID falls back to the model's current game id.
    const QString id = gameID.isEmpty() ? model_.gameID : gameID;
    // The player id only picks the place out of the results; it takes no part in the path.
    if (!live::isUsableSegment(id))
        return;
    // readResults runs wherever the store reads each snapshot, and its product arrives on the
    // snapshot's read field.
    listenDocument(
        live::moduleState().gameResultsListener, QStringLiteral("games2/") + id,
        [uid](LexaroVM& vm, const platform::DocumentSnapshot& snapshot,
              const std::optional<platform::StoreError>& error) {
            vm.gameResultsChanged(snapshot, error, uid);
        },
        readResults);
}

void LexaroVM::gameResultsChanged(const platform::DocumentSnapshot& snapshot,
                                  const std::optional<platform::StoreError>& error, const QString& uid) {
    if (error) {
        platform::debugLog(QStringLiteral("Error fetching document: ") + error->message);
        return;
    }
    if (!snapshot.exists || !docs::find(snapshot.data, "allranks")) {
        platform::debugLog(QStringLiteral("Document data was empty."));
        return;
    }
    // snapshot.read holds readResults' product. A null pointer or a nullopt record list leaves
    // every field unchanged.
    const auto* results = static_cast<const ResultRecords*>(snapshot.read.get());
    if (!results || !*results)
        return;
    const docs::Map& data = snapshot.data;
    setField(&LexaroModel::boardAnalysis, boardAnalysisStruct{platform::readText(data, "topWord"),
                                                              platform::readInt(data, "totalPossibleWords"),
                                                              platform::readInt(data, "topWordValue")});
    setField(&LexaroModel::bestWordAnalysis, bestWordStruct{platform::readText(data, "bestWordPlayed"),
                                                            platform::readInt(data, "bestWordPlayedScore"),
                                                            platform::readText(data, "bestWordUsername")});
    // Every entry whose uid matches sets the summary, so with duplicates the last one wins. No
    // match leaves summaryObj as it was.
    for (const auto& result : **results) {
        if (result.uid == uid)
            setField(&LexaroModel::summaryObj, gameSummaryObj{result.rank});
    }
    setField(&LexaroModel::allRanksArray, **results);
}

void LexaroVM::listenRatingChanges(const QString& gameID) {
    const QString id = gameID.isEmpty() ? model_.gameID : gameID;
    if (!live::isUsableSegment(id))
        return;
    listenDocument(live::moduleState().ratingChangesListener, QStringLiteral("testRatingDelta/") + id,
                   &LexaroVM::ratingChangesChanged);
}

void LexaroVM::ratingChangesChanged(const platform::DocumentSnapshot& snapshot,
                                    const std::optional<platform::StoreError>& error) {
    if (error) {
        platform::debugLog(QStringLiteral("Error fetching document: ") + error->message);
        return;
    }
    if (!snapshot.exists || !docs::find(snapshot.data, "allPlayersRatingChanges")) {
        platform::debugLog(QStringLiteral("Document data was empty."));
        return;
    }
    // A list holding a non-map item stops here and leaves deltaArray as it was.
    const auto entries = live::mapList(snapshot.data, "allPlayersRatingChanges");
    if (!entries)
        return;
    // Listeners first see the single loading placeholder and then the new list, each with its own
    // deltaArrayChanged.
    setDeltaArray({live::loadingDelta()});
    QList<ratingDelta> deltas;
    for (const docs::Map* entry : *entries)
        deltas.append(ratingDeltaEntry(*entry));
    setDeltaArray(deltas);
    platform::debugLog(describe(deltaArray_));
}

void LexaroVM::getRatingForGame(const QString& gameID, const QString& uid) {
    const QString id = gameID.isEmpty() ? model_.gameID : gameID;
    platform::debugLog(id);
    // Both ids form the path newleaderboardusers/<uid>/games/<id>, so each must be a usable
    // segment.
    if (!live::isUsableSegment(id) || !live::isUsableSegment(uid))
        return;
    listenDocument(live::moduleState().ratingOutcomeListener,
                   QStringLiteral("newleaderboardusers/%1/games/%2").arg(uid, id),
                   &LexaroVM::ratingDocumentChanged);
}

void LexaroVM::ratingDocumentChanged(const platform::DocumentSnapshot& snapshot,
                                     const std::optional<platform::StoreError>& error) {
    // An error is handled like a missing document: the summary becomes the fixed outcome with
    // newUser true and exists false.
    if (error || !snapshot.exists) {
        platform::debugLog(QStringLiteral("Document does not exist"));
        setField(&LexaroModel::ratingObjSummary, fixedRatingDoc(false));
        return;
    }
    const docs::Map& data = snapshot.data;
    // An existing but empty document changes nothing.
    if (data.empty()) {
        platform::debugLog(QStringLiteral("Document data was empty.1"));
        return;
    }
    // A document without "newuser" is read as a player who still must play three words.
    if (!docs::find(data, "newuser")) {
        platform::debugLog(QStringLiteral("Document data was empty.2"));
        setField(&LexaroModel::ratingObjSummary, fixedRatingDoc(true));
        return;
    }
    const docs::Value* entry = docs::find(data, "ratingobj");
    if (!entry) {
        platform::debugLog(QStringLiteral("Document data was empty.3"));
        return;
    }
    if (!entry->map()) {
        platform::debugLog(QStringLiteral("Document data was empty.4"));
        return;
    }
    // A missing or unparsable date in "ratingobj" leaves the summary unchanged.
    if (auto outcome = ratingOutcome(data, *entry->map()))
        setField(&LexaroModel::ratingObjSummary, *outcome);
}
