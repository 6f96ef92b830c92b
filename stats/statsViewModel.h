/*
 * Declares the gadget value types handed to QML and the view model that holds one player's figures
 * at a time. Each group of data has a property with its own change signal, and most groups also
 * have a loading flag that starts true and is lowered by the read that fills the group.
 * loadDocumentOnce and recomputeThenLoad are the shared steps the load and refresh methods build
 * on.
 */
#pragma once
// One player's statistics at a time: summary numbers, best word of all time as tiles, most used
// words, rating history and the unique words by initial letter. Reads documents once per request.

#include "docmodel/Value.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>

// The summary document's figures; uid holds the requested uid rather than a stored one.
class statsSummaryStruct {
    Q_GADGET
    QML_VALUE_TYPE(statsSummaryStruct)
    Q_PROPERTY(QString uid MEMBER uid)
    Q_PROPERTY(double rating MEMBER rating)
    Q_PROPERTY(qint64 rank MEMBER rank)
    Q_PROPERTY(qint64 gamesPlayed MEMBER gamesPlayed)
    Q_PROPERTY(qint64 uniqueWords MEMBER uniqueWords)
public:
    QString uid;
    double rating = 0;
    qint64 rank = 0;
    qint64 gamesPlayed = 0;
    qint64 uniqueWords = 0;
    friend bool operator==(const statsSummaryStruct&, const statsSummaryStruct&) = default;
};

// One row of the most-used words; id is generated on each read.
class wordFrequencyStruct {
    Q_GADGET
    QML_VALUE_TYPE(wordFrequencyStruct)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString word MEMBER word)
    Q_PROPERTY(qint64 frequency MEMBER frequency)
public:
    QString id;
    QString word;
    qint64 frequency = 0;
    friend bool operator==(const wordFrequencyStruct&, const wordFrequencyStruct&) = default;
};

// One tile of the best word: letter as written in the word, and type taken from the player's
// allletters entry for that letter, "0" when absent, or "disabled" for the placeholder tile.
class topWordLetterStruct {
    Q_GADGET
    QML_VALUE_TYPE(topWordLetterStruct)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString letter MEMBER letter)
    Q_PROPERTY(QString type MEMBER type)
public:
    QString id;
    QString letter;
    QString type;
    friend bool operator==(const topWordLetterStruct&, const topWordLetterStruct&) = default;
};

// One point of the rating history: number is its 1-based place among the kept ratings, and 0 for
// the placeholder.
class RatingData {
    Q_GADGET
    QML_VALUE_TYPE(ratingData)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(qint64 number MEMBER number)
    Q_PROPERTY(double rating MEMBER rating)
public:
    QString id;
    qint64 number = 0;
    double rating = 0;
    friend bool operator==(const RatingData&, const RatingData&) = default;
};

class statsViewModel : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(StatsViewModel)
    Q_PROPERTY(statsSummaryStruct statsSummary READ statsSummary NOTIFY statsSummaryChanged)
    Q_PROPERTY(bool statsSummaryLoading READ statsSummaryLoading NOTIFY statsSummaryLoadingChanged)
    Q_PROPERTY(QList<RatingData> ratingsToGraph READ ratingsToGraph NOTIFY ratingsToGraphChanged)
    Q_PROPERTY(QList<RatingData> ratingsToGraphAny READ ratingsToGraphAny CONSTANT)
    Q_PROPERTY(bool ratingsToGraphLoading READ ratingsToGraphLoading NOTIFY ratingsToGraphLoadingChanged)
    Q_PROPERTY(QVariantMap uniqueWordList READ uniqueWordList NOTIFY uniqueWordListChanged)
    Q_PROPERTY(QVariantMap uniqueWordListAny READ uniqueWordListAny NOTIFY uniqueWordListAnyChanged)
    Q_PROPERTY(bool uniqueWordListLoading READ uniqueWordListLoading NOTIFY uniqueWordListLoadingChanged)
    Q_PROPERTY(QList<wordFrequencyStruct> frequencyData READ frequencyData NOTIFY frequencyDataChanged)
    Q_PROPERTY(
        bool frequencyDataAnyLoading READ frequencyDataAnyLoading NOTIFY frequencyDataAnyLoadingChanged)
    Q_PROPERTY(QVariantMap bestWordData READ bestWordData NOTIFY bestWordDataChanged)
    Q_PROPERTY(QVariantMap bestWordGameLetters READ bestWordGameLetters NOTIFY bestWordGameLettersChanged)
    Q_PROPERTY(QList<topWordLetterStruct> bestWordArray READ bestWordArray NOTIFY bestWordArrayChanged)

public:
    explicit statsViewModel(QObject* parent = nullptr);

    [[nodiscard]] const statsSummaryStruct& statsSummary() const { return statsSummary_; }
    [[nodiscard]] bool statsSummaryLoading() const { return statsSummaryLoading_; }
    [[nodiscard]] const QList<RatingData>& ratingsToGraph() const { return ratingsToGraph_; }
    // One placeholder point, set in the constructor and not changed afterwards.
    [[nodiscard]] const QList<RatingData>& ratingsToGraphAny() const { return ratingsToGraphAny_; }
    [[nodiscard]] bool ratingsToGraphLoading() const { return ratingsToGraphLoading_; }
    // Unique words keyed A to Z: uniqueWordList is for the signed-in player, and uniqueWordListAny
    // is for another uid.
    [[nodiscard]] const QVariantMap& uniqueWordList() const { return uniqueWordList_; }
    [[nodiscard]] const QVariantMap& uniqueWordListAny() const { return uniqueWordListAny_; }
    [[nodiscard]] bool uniqueWordListLoading() const { return uniqueWordListLoading_; }
    [[nodiscard]] const QList<wordFrequencyStruct>& frequencyData() const { return frequencyData_; }
    [[nodiscard]] bool frequencyDataAnyLoading() const { return frequencyDataAnyLoading_; }
    [[nodiscard]] const QVariantMap& bestWordData() const { return bestWordData_; }
    [[nodiscard]] const QVariantMap& bestWordGameLetters() const { return bestWordGameLetters_; }
    // Starts as one placeholder tile; after a load, that tile is followed by one tile per
    // character of the best word.
    [[nodiscard]] const QList<topWordLetterStruct>& bestWordArray() const { return bestWordArray_; }
    // The stored unique words in order; it has no property or signal, so QML is not told of
    // changes.
    [[nodiscard]] const QStringList& wordArrayRaw() const { return wordArrayRaw_; }

    Q_INVOKABLE void loadPersonalStats(const QString& uid);
    Q_INVOKABLE void refreshStatsSummary(const QString& uid);
    Q_INVOKABLE void loadStatsSummary(const QString& uid);
    Q_INVOKABLE void refreshPersonalStats(const QString& uid);
    Q_INVOKABLE void loadRatingHistory(const QString& uid);
    Q_INVOKABLE void loadUniqueWords(const QString& uid);

signals:
    void statsSummaryChanged();
    void statsSummaryLoadingChanged();
    void ratingsToGraphChanged();
    void ratingsToGraphLoadingChanged();
    void uniqueWordListChanged();
    void uniqueWordListAnyChanged();
    void uniqueWordListLoadingChanged();
    void frequencyDataChanged();
    void frequencyDataAnyLoadingChanged();
    void bestWordDataChanged();
    void bestWordGameLettersChanged();
    void bestWordArrayChanged();

private:
    void setStatsSummaryLoading(bool v);
    void setRatingsToGraphLoading(bool v);
    void setUniqueWordListLoading(bool v);
    void setFrequencyDataAnyLoading(bool v);
    void setBestWordArray(QList<topWordLetterStruct> v);
    void applyPersonalStats(const docs::Map& data);
    // Reads the document at `path` once for `uid`. An unusable uid, a failed read (logged) and a
    // missing document (logged) end the load through `setLoading(false)`; otherwise `apply` takes
    // the data and ends the load itself. `onRead` runs after every successful read, before the
    // document's existence is checked.
    void loadDocumentOnce(const QString& uid, const QString& path, void (statsViewModel::*setLoading)(bool),
                          std::function<void(statsViewModel&, const docs::Map&)> apply,
                          std::function<void(statsViewModel&)> onRead = {});
    // Asks the host to recompute `uid`'s figures through `function`, then loads them whether or
    // not that succeeded (a failure is logged).
    void recomputeThenLoad(const QString& function, const QString& uid,
                           void (statsViewModel::*load)(const QString&));

    statsSummaryStruct statsSummary_;
    // Loading flags start true, so screens show loading until the first request for their data
    // ends.
    bool statsSummaryLoading_ = true;
    QList<RatingData> ratingsToGraph_;
    QList<RatingData> ratingsToGraphAny_;
    bool ratingsToGraphLoading_ = true;
    // Empty until a load for the signed-in player succeeds.
    QVariantMap uniqueWordList_;
    QVariantMap uniqueWordListAny_;
    bool uniqueWordListLoading_ = true;
    QList<wordFrequencyStruct> frequencyData_;
    bool frequencyDataAnyLoading_ = true;
    QVariantMap bestWordData_;
    QVariantMap bestWordGameLetters_;
    QList<topWordLetterStruct> bestWordArray_;
    QStringList wordArrayRaw_;
};
