/*
 * Loads a game's analysis into the view model and fetches word definitions. getGameAnalysis checks
 * the ids, clears the current analysis and listens on users/{uid}/analysis/{gameID}. Each snapshot
 * goes to gameAnalysisChanged, which builds a gameAnalysisStruct through analysisEntry and stores
 * it with setField. Word lists are read leniently, so a missing or mistyped field yields one
 * placeholder entry instead of an empty list. getDefinition calls the getDefinition callable and
 * its reply handler always calls the completion, using a fallback text when no usable string comes
 * back.
 */
#include "live/LexaroVM.h"

#include "live/LiveState.h"
#include "platform/DocRead.h"
#include "platform/Log.h"

namespace {

// The maps under `key`; a missing or mistyped list reads as one map with every key missing.
std::vector<const docs::Map*> mapsOrBlank(const docs::Map& doc, std::string_view key) {
    // It is static so the returned pointer outlives the call; every placeholder points to the same
    // empty map.
    static const docs::Map blank;
    auto maps = live::mapList(doc, key);
    // With the blank map every read sees its key missing, so the caller builds exactly one entry
    // from default values.
    return maps ? *maps : std::vector<const docs::Map*>{&blank};
}

QList<simpleWordStruct> simpleWords(const docs::Map& doc, std::string_view key) {
    QList<simpleWordStruct> words;
    for (const docs::Map* entry : mapsOrBlank(doc, key))
        words.append(simpleWordStruct{platform::readInt(*entry, "value"), platform::readText(*entry, "word"),
                                      QUuid::createUuid()});
    return words;
}

QList<betterWordFromWordStruct> betterWords(const docs::Map& doc) {
    QList<betterWordFromWordStruct> words;
    for (const docs::Map* entry : mapsOrBlank(doc, "potentialBetterWordsWithUsedWord"))
        words.append(betterWordFromWordStruct{platform::readText(*entry, "from"),
                                              platform::readText(*entry, "word"),
                                              platform::readInt(*entry, "value"), QUuid::createUuid()});
    return words;
}

QList<uniqueWordsStruct> uniqueWords(const docs::Map& doc) {
    QList<uniqueWordsStruct> words;
    if (const docs::List* list = docs::listAt(doc, "uniqueWords")) {
        for (const auto& item : *list) {
            // One non-text item discards the whole list: ["a", 3] yields a single default entry,
            // not ["a"].
            if (!item.text())
                return {uniqueWordsStruct{}};
            words.append(uniqueWordsStruct{QString::fromStdString(*item.text()), QUuid::createUuid()});
        }
        return words;
    }
    // A missing or non-list "uniqueWords" also yields one default entry, matching mapsOrBlank.
    return {uniqueWordsStruct{}};
}

// The analysis of users/{uid}/analysis/{gameID}; nullopt without a usable "gameLetters" map.
std::optional<gameAnalysisStruct> analysisEntry(const docs::Map& doc) {
    // gameLetters is the only field whose absence rejects the document; every other field falls
    // back to a default.
    const auto gameLetters = platform::stringMapAt(doc, "gameLetters");
    if (!gameLetters)
        return std::nullopt;
    gameAnalysisStruct analysis;
    analysis.wordsPlayedInOtherGames = simpleWords(doc, "userWordArrayValues");
    analysis.roundscore = platform::readInt(doc, "roundscore");
    analysis.uid = platform::readText(doc, "uid");
    analysis.potentialBetterWordsWithUsedWord = betterWords(doc);
    analysis.topHundredWords = simpleWords(doc, "topHundredWords");
    // An unreadable date leaves the struct's default date in place.
    if (auto date = platform::readDate(doc, "date"))
        analysis.date = *date;
    analysis.gameLetters = *gameLetters;
    analysis.gameid = platform::readText(doc, "gameid");
    // Any document accepted here is marked done.
    analysis.isDone = true;
    analysis.uniqueWords = uniqueWords(doc);
    return analysis;
}

} // namespace

void LexaroVM::getGameAnalysis(const QString& gameID, const QString& uid) {
    platform::debugLog(QStringLiteral("analysis function starting"));
    // An empty gameID falls back to the model's current game.
    const QString id = gameID.isEmpty() ? model_.gameID : gameID;
    // Both ids become path segments, so they are checked before the path is built; an unusable id
    // returns early and leaves the shown analysis untouched.
    if (!live::isUsableSegment(id) || !live::isUsableSegment(uid))
        return;
    // Clearing first keeps a previous game's analysis from showing while the new document is
    // awaited.
    setField(&LexaroModel::gameAnalysisData, gameAnalysisStruct{});
    platform::debugLog(gameID.isEmpty() ? QStringLiteral("NOT last game only!")
                                        : QStringLiteral("last game only!"));
    listenDocument(live::moduleState().analysisListener, QStringLiteral("users/%1/analysis/%2").arg(uid, id),
                   &LexaroVM::gameAnalysisChanged);
}

void LexaroVM::gameAnalysisChanged(const platform::DocumentSnapshot& snapshot,
                                   const std::optional<platform::StoreError>& error) {
    // An error, a missing document or an empty one leaves the cleared analysis in place.
    if (error || !snapshot.exists || snapshot.data.empty())
        return;
    platform::debugLog(QStringLiteral("analysis in DB"));
    // A document without a usable gameLetters map is ignored.
    if (auto analysis = analysisEntry(snapshot.data))
        setField(&LexaroModel::gameAnalysisData, *analysis);
}

void LexaroVM::getDefinition(const QString& word, Completion completion) {
    functionsClient()
        .callable(QStringLiteral("getDefinition"))
        .call(docs::Map{{"word", word.toStdString()}},
              [completion = std::move(completion)](const docs::Value& data,
                                                   const std::optional<platform::CallableError>& error) {
                  if (error)
                      platform::logCallableError(*error, true);
                  // An error takes precedence over any data, and an answer that is not text is
                  // treated like no answer.
                  const std::string* text = error ? nullptr : data.text();
                  // An unusable answer must still end the screen's wait.
                  completion(text ? QString::fromStdString(*text) : QStringLiteral("No definition found."));
              });
}

void LexaroVM::getDefinition(const QString& word, const QJSValue& completion) {
    getDefinition(word, [completion](const QString& definition) {
        // A completion that is not callable is dropped. The captured copy is const inside the
        // lambda, so a fresh copy makes the call.
        if (completion.isCallable())
            QJSValue(completion).call({definition});
    });
}
