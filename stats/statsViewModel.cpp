/*
 * Loads one player's statistics from the document store and publishes them as the view model's
 * properties. Each load method first puts its data back to placeholders and raises its loading
 * flag, then reads once, through loadDocumentOnce or a query. The callback, guarded against the
 * object being destroyed, either fills the data and lowers the flag or lowers the flag alone.
 * Refresh methods first ask a callable function to recompute the figures, then run the matching
 * load whatever the outcome. Placeholders give the rating, frequency and tile lists one entry
 * rather than none while loading.
 */
#include "stats/statsViewModel.h"

#include "platform/AuthService.h"
#include "platform/CallableFunctions.h"
#include "platform/DocRead.h"
#include "platform/DocVariant.h"
#include "platform/DocumentStore.h"
#include "platform/Log.h"
#include "platform/Services.h"

#include <QPointer>
#include <QUuid>

using platform::debugLog;

namespace {

// A UUID without braces used as a per-item id; each call gives a new one, so two placeholders
// compare unequal.
QString freshId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

RatingData placeholderPoint() {
    return RatingData{freshId(), 0, 0.0};
}
wordFrequencyStruct placeholderFrequency() {
    return wordFrequencyStruct{freshId(), {}, 0};
}
topWordLetterStruct placeholderTile() {
    return topWordLetterStruct{freshId(), {}, QStringLiteral("disabled")};
}
QVariantMap placeholderBestWord() {
    return {{QString(), qint64(1)}};
}

// The 26 upper-case letters A to Z, each marked "disabled"; also used when a player's document has
// no allletters map.
docs::Map allLettersDisabled() {
    docs::Map letters;
    for (char c = 'A'; c <= 'Z'; ++c)
        letters.emplace(std::string(1, c), docs::Value("disabled"));
    return letters;
}

} // namespace

// ratingsToGraphAny_ is set only here, matching its CONSTANT property.
statsViewModel::statsViewModel(QObject* parent)
    : QObject(parent), ratingsToGraph_{placeholderPoint()}, ratingsToGraphAny_{placeholderPoint()},
      frequencyData_{placeholderFrequency()}, bestWordData_(placeholderBestWord()),
      bestWordGameLetters_(platform::toVariantMap(allLettersDisabled())), bestWordArray_{placeholderTile()} {}

void statsViewModel::setStatsSummaryLoading(bool v) {
    statsSummaryLoading_ = v;
    emit statsSummaryLoadingChanged();
}

void statsViewModel::setRatingsToGraphLoading(bool v) {
    ratingsToGraphLoading_ = v;
    emit ratingsToGraphLoadingChanged();
}

void statsViewModel::setUniqueWordListLoading(bool v) {
    uniqueWordListLoading_ = v;
    emit uniqueWordListLoadingChanged();
}

void statsViewModel::setFrequencyDataAnyLoading(bool v) {
    frequencyDataAnyLoading_ = v;
    emit frequencyDataAnyLoadingChanged();
}

void statsViewModel::setBestWordArray(QList<topWordLetterStruct> v) {
    bestWordArray_ = std::move(v);
    emit bestWordArrayChanged();
}

void statsViewModel::loadDocumentOnce(const QString& uid, const QString& path,
                                      void (statsViewModel::*setLoading)(bool),
                                      std::function<void(statsViewModel&, const docs::Map&)> apply,
                                      std::function<void(statsViewModel&)> onRead) {
    // An empty id names no document: the load ends at once with what the caller reset.
    if (!platform::isPathSegment(uid)) {
        (this->*setLoading)(false);
        return;
    }
    QPointer<statsViewModel> self(this);
    // The read is asynchronous; the loading flag stays raised until the callback or apply lowers
    // it.
    platform::services().store->getDocument(
        path,
        [self, setLoading, apply = std::move(apply), onRead = std::move(onRead)](
            const platform::DocumentSnapshot& snapshot, const std::optional<platform::StoreError>& error) {
            if (!self)
                return;
            if (error) {
                debugLog(QStringLiteral("Error getting documents: ") + error->message);
                (self->*setLoading)(false);
                return;
            }
            // loadPersonalStats uses this hook to put the tile list back to one placeholder, so a
            // missing document also gets that reset.
            if (onRead)
                onRead(*self);
            if (!snapshot.exists) {
                debugLog(QStringLiteral("Document data was empty.6"));
                (self->*setLoading)(false);
                return;
            }
            // apply must lower the loading flag itself; nothing else does on this path.
            apply(*self, snapshot.data);
        });
}

void statsViewModel::loadStatsSummary(const QString& uid) {
    setStatsSummaryLoading(true);
    // Reset before the read, so a failed or missing document leaves a default summary with loading
    // false.
    statsSummary_ = statsSummaryStruct{};
    emit statsSummaryChanged();
    loadDocumentOnce(uid, QStringLiteral("users/%1/statssummary/statssummary").arg(uid),
                     &statsViewModel::setStatsSummaryLoading, [uid](statsViewModel& vm, const docs::Map& d) {
                         vm.setStatsSummaryLoading(false);
                         vm.statsSummary_ = statsSummaryStruct{
                             uid, platform::readReal(d, "rating"), platform::readInt(d, "rank"),
                             platform::readInt(d, "gamesplayed"), platform::readInt(d, "uniquewords")};
                         emit vm.statsSummaryChanged();
                     });
}

void statsViewModel::refreshStatsSummary(const QString& uid) {
    // Raised here so the screen shows loading while the recompute call is pending;
    // loadStatsSummary raises it again afterwards.
    setStatsSummaryLoading(true);
    recomputeThenLoad(QStringLiteral("statsSummaryManual"), uid, &statsViewModel::loadStatsSummary);
}

void statsViewModel::loadPersonalStats(const QString& uid) {
    // Every personal-stats value is reset before the read, so a failed read or missing document
    // shows placeholders and all letters disabled instead of earlier figures.
    setFrequencyDataAnyLoading(true);
    frequencyData_ = {placeholderFrequency()};
    emit frequencyDataChanged();
    bestWordData_ = placeholderBestWord();
    emit bestWordDataChanged();
    bestWordGameLetters_ = platform::toVariantMap(allLettersDisabled());
    emit bestWordGameLettersChanged();
    setBestWordArray({placeholderTile()});
    loadDocumentOnce(
        uid, QStringLiteral("users/%1/advancedstats/personalstats").arg(uid),
        &statsViewModel::setFrequencyDataAnyLoading,
        [](statsViewModel& vm, const docs::Map& data) { vm.applyPersonalStats(data); },
        [](statsViewModel& vm) { vm.setBestWordArray({placeholderTile()}); });
}

// Each absent part falls back: the letters to all disabled, the frequencies to a list of one empty
// map, the top word to the one-entry map {"a": 1}.
void statsViewModel::applyPersonalStats(const docs::Map& data) {
    const docs::Map* storedLetters = docs::mapAt(data, "allletters");
    const docs::Map letters = storedLetters ? *storedLetters : allLettersDisabled();
    const docs::List* storedFrequencies = docs::listAt(data, "wordfrequencyarray");
    const docs::List frequencies =
        storedFrequencies ? *storedFrequencies : docs::List{docs::Value(docs::Map{})};
    const docs::Map* storedTop = docs::mapAt(data, "topWord");
    const docs::Map topWord = storedTop ? *storedTop : docs::Map{{"a", docs::Value(int64_t(1))}};

    bestWordData_ = platform::toVariantMap(topWord);
    emit bestWordDataChanged();

    // Tiles are appended to the current array, which onRead has just set to one placeholder tile,
    // so the result starts with that tile.
    QList<topWordLetterStruct> tiles = bestWordArray_;
    const QString word = platform::readText(topWord, "word");
    // Each character adds a tile whose type is looked up by the upper-cased character: text is
    // kept, an integer becomes its digits, and "0" is used when absent. For "Cab" with letters
    // {"C": "doubled", "A": 2}: placeholder, C/doubled, a/2, b/0.
    for (const QChar c : word) {
        const std::string key = QString(c).toUpper().toStdString();
        QString type = QStringLiteral("0");
        if (const docs::Value* v = docs::find(letters, key)) {
            if (v->text())
                type = QString::fromStdString(*v->text());
            else if (v->integer())
                type = QString::number(*v->integer());
        }
        tiles.append(topWordLetterStruct{freshId(), QString(c), type});
    }
    setBestWordArray(tiles);

    QList<wordFrequencyStruct> list;
    // Entries that are not maps are read as an empty map, like the fallback list's single entry.
    for (const docs::Value& entry : frequencies) {
        const docs::Map empty;
        const docs::Map& m = entry.map() ? *entry.map() : empty;
        list.append(
            wordFrequencyStruct{freshId(), platform::readText(m, "word"), platform::readInt(m, "frequency")});
    }
    setFrequencyDataAnyLoading(false);
    // An empty stored list falls back to one placeholder entry.
    frequencyData_ = list.isEmpty() ? QList<wordFrequencyStruct>{placeholderFrequency()} : list;
    emit frequencyDataChanged();
}

void statsViewModel::refreshPersonalStats(const QString& uid) {
    setFrequencyDataAnyLoading(true);
    recomputeThenLoad(QStringLiteral("personalStats"), uid, &statsViewModel::loadPersonalStats);
}

void statsViewModel::recomputeThenLoad(const QString& function, const QString& uid,
                                       void (statsViewModel::*load)(const QString&)) {
    QPointer<statsViewModel> self(this);
    // Sends {"userUid": uid}; the function's result data is ignored.
    platform::services().functions->callable(function).call(
        docs::Value(docs::Map{{"userUid", uid.toStdString()}}),
        [self, uid, load](const docs::Value&, const std::optional<platform::CallableError>& error) {
            if (error)
                platform::logCallableError(*error, /*withCode=*/true);
            // The load runs after both success and failure, but only if the view model still
            // exists.
            if (self)
                ((*self).*load)(uid);
        });
}

void statsViewModel::loadRatingHistory(const QString& uid) {
    // Unlike the other loads, this one queries every document of the player's leaderboard
    // collection instead of reading one document.
    ratingsToGraph_ = {placeholderPoint()};
    emit ratingsToGraphChanged();
    setRatingsToGraphLoading(true);
    if (!platform::isPathSegment(uid)) {
        setRatingsToGraphLoading(false);
        return;
    }
    QPointer<statsViewModel> self(this);
    platform::services().store->getDocuments(
        platform::Query(QStringLiteral("newleaderboardusers/%1/leaderboardarray").arg(uid)),
        [self](const std::vector<platform::DocumentSnapshot>& documents,
               const std::optional<platform::StoreError>& error) {
            if (!self)
                return;
            if (error) {
                debugLog(QStringLiteral("Error getting documents: ") + error->message);
                self->setRatingsToGraphLoading(false);
                self->ratingsToGraph_ = {placeholderPoint()};
                emit self->ratingsToGraphChanged();
                return;
            }
            // Documents without a leaderboardarray list are skipped, and the others' entries are
            // joined in snapshot order.
            docs::List joined;
            for (const auto& doc : documents)
                if (const docs::List* entries = docs::listAt(doc.data, "leaderboardarray"))
                    joined.insert(joined.end(), entries->begin(), entries->end());
            self->setRatingsToGraphLoading(false);
            QList<RatingData> points;
            qint64 counter = 0;
            // Only entries with a real topNRating above zero are kept, and NaN fails the test;
            // numbers count kept points from 1. Ratings 1500, 0, missing and 1520 give the points
            // (1, 1500) and (2, 1520).
            for (const docs::Value& entry : joined) {
                const docs::Map* m = entry.map();
                const docs::Value* rating = m ? docs::find(*m, "topNRating") : nullptr;
                if (!rating || !rating->real() || !(*rating->real() > 0))
                    continue;
                points.append(RatingData{freshId(), ++counter, *rating->real()});
            }
            self->ratingsToGraph_ = points.isEmpty() ? QList<RatingData>{placeholderPoint()} : points;
            emit self->ratingsToGraphChanged();
        });
}

void statsViewModel::loadUniqueWords(const QString& uid) {
    setUniqueWordListLoading(true);
    // Cleared without a signal, since wordArrayRaw has no property.
    wordArrayRaw_.clear();
    loadDocumentOnce(uid, QStringLiteral("users/%1/wordarrayunique/1").arg(uid),
                     &statsViewModel::setUniqueWordListLoading,
                     [uid](statsViewModel& vm, const docs::Map& data) {
                         const docs::List* stored = docs::listAt(data, "words");
                         QStringList words;
                         // One non-text element rejects the whole list: loading ends and
                         // wordArrayRaw stays empty.
                         bool readable = stored != nullptr;
                         if (stored) {
                             for (const docs::Value& w : *stored) {
                                 if (!w.text()) {
                                     readable = false;
                                     break;
                                 }
                                 words.append(QString::fromStdString(*w.text()));
                             }
                         }
                         if (!readable) {
                             vm.setUniqueWordListLoading(false);
                             return;
                         }
                         vm.wordArrayRaw_ = words;
                         // Without a signed-in user the raw words are kept but neither map is
                         // updated.
                         const auto current = platform::services().auth->currentUser();
                         if (!current) {
                             vm.setUniqueWordListLoading(false);
                             return;
                         }
                         vm.setUniqueWordListLoading(false);
                         QVariantMap byLetter;
                         // Every letter from A to Z gets a key, possibly with an empty list; words
                         // whose first character upper-cases to anything else are left out. Each
                         // pass scans all words, so the cost is 26 times the word count.
                         for (char c = 'A'; c <= 'Z'; ++c) {
                             const QChar letter = QLatin1Char(c);
                             QStringList list;
                             for (const QString& w : words)
                                 if (!w.isEmpty() && w.at(0).toUpper() == letter)
                                     list.append(w);
                             byLetter.insert(QString(letter), list);
                         }
                         // The signed-in player's own words go to uniqueWordList, and anyone
                         // else's go to uniqueWordListAny.
                         if (current->uid == uid) {
                             vm.uniqueWordList_ = byLetter;
                             emit vm.uniqueWordListChanged();
                         } else {
                             vm.uniqueWordListAny_ = byLetter;
                             emit vm.uniqueWordListAnyChanged();
                         }
                     });
}
