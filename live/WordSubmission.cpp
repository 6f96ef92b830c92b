/*
 * Sends a typed word to the host's submitWordThree call and keeps the model's played words, score,
 * top three and word feedback in step with both the call's answers and a live query of the current
 * game's stored words. submitWord rejects repeats locally, and its answer goes through
 * submitWordResult; the query's snapshots go through wordsPlayedChanged. Both paths sort by points
 * and end in rebuildPlayedWords, and both drop results tagged with a game ID other than the
 * current one. wordPercent turns a word's rank into a rounded-up percentage of all possible words.
 */
#include "live/LexaroVM.h"

#include "live/LiveState.h"
#include "platform/AuthService.h"
#include "platform/DocRead.h"
#include "platform/DocVariant.h"
#include "platform/Log.h"

#include <QPointer>
#include <algorithm>

namespace {

// The canonical codes of a call that never reached the host.
constexpr int kDeadlineExceeded = 4;
constexpr int kUnavailable = 14;

// One stored word of users/{uid}/games2/{gameID}/words.
playedWordStruct storedWordEntry(const docs::Map& doc) {
    const qint64 rank = platform::readInt(doc, "yourWordRank");
    return playedWordStruct{platform::readInt(doc, "totalvalue"), platform::readText(doc, "word"),
                            LexaroVM::wordPercent(rank, platform::readInt(doc, "totalPossibleWords", 1)),
                            rank, QUuid::createUuid()};
}

} // namespace

// Non-positive totals give 0. Positive quotients round up and negative ones toward zero: rank 3 of
// 7 gives 300/7 = 42.86, returned as 43, and rank -3 of 7 gives -42. The 128-bit product cannot
// overflow, and the result is clamped back into qint64.
qint64 LexaroVM::wordPercent(qint64 rank, qint64 total) {
    if (total <= 0)
        return 0;
    const __int128 scaled = __int128(rank) * 100;
    // Division truncates toward zero, which is already the ceiling for a negative quotient.
    const __int128 percent = scaled > 0 ? (scaled + total - 1) / total : scaled / total;
    return qint64(std::clamp<__int128>(percent, std::numeric_limits<qint64>::min(),
                                       std::numeric_limits<qint64>::max()));
}

// Highest points first; the stable sort keeps words with equal points in their incoming order, and
// sortAnswers below orders answers by value the same way.
void LexaroVM::sortPlayedWords(QList<playedWordStruct>& words) {
    std::stable_sort(words.begin(), words.end(), [](const playedWordStruct& a, const playedWordStruct& b) {
        return a.points > b.points;
    });
}

void LexaroVM::sortAnswers(QList<answerObj>& answers) {
    std::stable_sort(answers.begin(), answers.end(),
                     [](const answerObj& a, const answerObj& b) { return a.value > b.value; });
}

// Repeats are checked against the lower-cased word before the empty check, and get "Repeat!"
// feedback without any call to the host.
void LexaroVM::submitWord(const QString& word) {
    const QString lowered = word.toLower();
    const auto repeats =
        std::count_if(model_.playedGamesArray.cbegin(), model_.playedGamesArray.cend(),
                      [&](const playedWordStruct& played) { return played.word == lowered; });
    if (repeats > 0) {
        for (qsizetype i = 0; i <= repeats; ++i)
            platform::debugLog(QStringLiteral("Word already played!"));
        setField(&LexaroModel::wordFeedbackInfo,
                 wordResultStruct{QString(), false, false, 0, QStringLiteral("Repeat!"), true});
        return;
    }
    if (word.isEmpty()) {
        platform::debugLog(QStringLiteral("Enter a word!"));
        return;
    }
    // The animation set here is cleared by submitWordResult for every answer, stale ones included.
    setField(&LexaroModel::submitButtonIsAnimated, true);

    docs::List answered;
    for (const QString& played : model_.allWordsPlayedStrings)
        answered.emplace_back(played.toStdString());
    const docs::Map payload{
        {"purpose", "wordsubmissionupdated"},
        {"word", lowered.toStdString()},
        {"answerarray", std::move(answered)},
        {"answerarrayAll", platform::fromVariant(model_.allWordsPlayedAsFormattedObjects)},
        {"username", model_.user.username.toStdString()},
        {"country", model_.user.country.toStdString()},
        {"premium", "premium"},
    };
    QPointer<LexaroVM> self(this);
    // The game ID at sending time travels with the call, so an answer that arrives after the game
    // changed is ignored.
    const QString gameID = model_.gameID;
    functionsClient()
        .callable(QStringLiteral("submitWordThree"))
        .call(payload, [self, word, gameID](const docs::Value& data,
                                            const std::optional<platform::CallableError>& error) {
            if (self)
                self->submitWordResult(data, error, word, gameID);
        });
}

void LexaroVM::submitWordResult(const docs::Value& data, const std::optional<platform::CallableError>& error,
                                const QString& typedWord, const QString& gameID) {
    const docs::Map* answer = data.map();
    // Only an unreachable host gives feedback and the wordNotSent signal; any other error is
    // logged and leaves the feedback as it was.
    if (error) {
        platform::logCallableError(*error, true);
        // Only a network host can be out of reach; the embedded one never fails this way.
        if (error->code == kUnavailable || error->code == kDeadlineExceeded) {
            setField(&LexaroModel::wordFeedbackInfo,
                     wordResultStruct{typedWord, false, false, 0, kNotSentAlert, true});
            emit wordNotSent(typedWord);
        }
    } else if (answer && live::answerTime(*answer) && gameID == model_.gameID) {
        const qint64 value = platform::readInt(*answer, "totalvalue");
        const bool isAWord = platform::readBool(*answer, "isaword");
        const qint64 rank = platform::readInt(*answer, "yourWordRank");
        const qint64 total = platform::readInt(*answer, "totalPossibleWords", 1);
        // A real word with positive value is added; value 0 marks a real word that scores nothing;
        // anything else, negative values included, is reported as not a word.
        if (isAWord && value >= 1) {
            setField(&LexaroModel::wordFeedbackInfo,
                     wordResultStruct{typedWord, true, false, value, QString(), true});
            // Builds on the words as they stand now, so answers that cross each other keep both words.
            QList<playedWordStruct> words = model_.playedGamesArray;
            const QString lowered = typedWord.toLower();
            // A word already in the list is not added twice, yet the list is still sorted and
            // rebuilt.
            if (std::none_of(words.cbegin(), words.cend(),
                             [&](const playedWordStruct& w) { return w.word == lowered; }))
                words.append(
                    playedWordStruct{value, lowered, wordPercent(rank, total), rank, QUuid::createUuid()});
            sortPlayedWords(words);
            rebuildPlayedWords(words);
            platform::debugLog(QStringLiteral("gameID1! ") + model_.gameID);
        } else if (isAWord && value == 0) {
            setField(&LexaroModel::wordFeedbackInfo,
                     wordResultStruct{typedWord, true, true, 0, QString(), true});
        } else {
            setField(&LexaroModel::wordFeedbackInfo,
                     wordResultStruct{typedWord, false, false, 0, QString(), true});
        }
    }
    setField(&LexaroModel::submitButtonIsAnimated, false);
}

// An empty list returns without clearing, so an empty snapshot leaves the previous words, score
// and top three in place.
void LexaroVM::rebuildPlayedWords(const QList<playedWordStruct>& words) {
    if (words.isEmpty())
        return;
    setField(&LexaroModel::playedGamesArray, QList<playedWordStruct>{});
    // Entries are appended one at a time with a signal after each, and each gets a new id.
    for (playedWordStruct entry : words) {
        entry.id = QUuid::createUuid();
        model_.playedGamesArray.append(entry);
        emit modelChanged();
    }
    QStringList texts;
    for (const auto& entry : words)
        texts.append(entry.word);
    setField(&LexaroModel::allWordsPlayedStrings, texts);
    // The score is the sum of the first three entries of the sorted list: points 9, 7, 5 and 2
    // give 21, with those three words as the top three.
    const auto top = words.mid(0, 3);
    qint64 score = 0;
    QStringList topWords;
    for (const auto& entry : top) {
        score += entry.points;
        topWords.append(entry.word);
    }
    setField(&LexaroModel::score, score);
    setField(&LexaroModel::topThreeWords, topWords);
    // Every formatted object gets the same current UTC time, not the time its word was played.
    const QString now = appNow().toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
    QVariantList formatted;
    for (const auto& entry : words)
        formatted.append(QVariantMap{{QStringLiteral("time"), now},
                                     {QStringLiteral("value"), entry.points},
                                     {QStringLiteral("word"), entry.word},
                                     {QStringLiteral("wordPercent"), entry.percent},
                                     {QStringLiteral("yourWordRank"), entry.rank}});
    setField(&LexaroModel::allWordsPlayedAsFormattedObjects, formatted);
}

// The previous query is removed first; an unusable game ID or uid, or no signed-in user, leaves no
// listener.
void LexaroVM::listenWordsPlayed(const QString& gameID) {
    const auto uid = platform::signedInUid();
    auto& slot = live::moduleState().wordsListener;
    slot.remove();
    if (!live::isUsableSegment(gameID) || !uid || !live::isUsableSegment(*uid))
        return;
    listenQuery(slot, platform::Query(QStringLiteral("users/%1/games2/%2/words").arg(*uid, gameID)),
                [gameID](LexaroVM& vm, const std::vector<platform::DocumentSnapshot>& documents,
                         const std::optional<platform::StoreError>& error) {
                    vm.wordsPlayedChanged(documents, error, gameID);
                });
}

void LexaroVM::wordsPlayedChanged(const std::vector<platform::DocumentSnapshot>& documents,
                                  const std::optional<platform::StoreError>& error, const QString& gameID) {
    if (error) {
        platform::debugLog(error->message);
        platform::debugLog(QStringLiteral("this BAD"));
        return;
    }
    // Words of a game that is no longer the current one must not come back into its lists.
    if (gameID != model_.gameID)
        return;
    QList<playedWordStruct> words;
    for (const auto& document : documents)
        words.append(storedWordEntry(document.data));
    sortPlayedWords(words);
    rebuildPlayedWords(words);
}
