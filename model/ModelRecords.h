/*
 * Declares the value records that make up the live game state, each a gadget whose fields QML
 * reads as properties, and the helpers for the current time, fresh ids and an all-disabled letter
 * map that their defaults use. Records nest: allranksObj holds answerObj lists, ratingDoc holds a
 * ratingObj, and gameAnalysisStruct holds lists of word records. Every record has a defaulted ==,
 * and LexaroModel's own == and LiveModel's change check rely on it. So every member, ids and
 * timestamps included, decides whether a change is signalled.
 */
#pragma once
// The records of the live game state: plain values that QML reads field by field.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// "Now" for the app side: the installed scheduler's clock, the system clock before one exists.
[[nodiscard]] QDateTime appNow();
// A fresh UUID in its 36-character text form.
[[nodiscard]] QString freshUuidText();
// The 26 capital letters, each mapped to "disabled".
[[nodiscard]] QVariantMap allLettersDisabled();

// One key of a keyboard row: the letter, its status text and an id text.
class letterKey {
    Q_GADGET
    QML_VALUE_TYPE(letterKey)
    Q_PROPERTY(QString letter MEMBER letter)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(QString id MEMBER id)
public:
    QString letter;
    QString status;
    // Defaults to a fresh UUID text, so two default-built keys differ, while a copy keeps its id
    // and compares equal.
    QString id = freshUuidText();
    friend bool operator==(const letterKey&, const letterKey&) = default;
};

class playedWordStruct {
    Q_GADGET
    QML_VALUE_TYPE(playedWordStruct)
    Q_PROPERTY(qint64 points MEMBER points)
    Q_PROPERTY(QString word MEMBER word)
    Q_PROPERTY(qint64 percent MEMBER percent)
    Q_PROPERTY(qint64 rank MEMBER rank)
    Q_PROPERTY(QUuid id MEMBER id)
public:
    qint64 points = 0;
    QString word;
    qint64 percent = 0;
    qint64 rank = 0;
    // A new QUuid at each construction, so two records with the same word and numbers compare
    // unequal unless one is a copy of the other.
    QUuid id = QUuid::createUuid();
    friend bool operator==(const playedWordStruct&, const playedWordStruct&) = default;
};

// Has no id member, so two results with equal fields compare equal and an identical result
// produces no change signal in LiveModel.
class wordResultStruct {
    Q_GADGET
    QML_VALUE_TYPE(wordResultStruct)
    Q_PROPERTY(QString word MEMBER word)
    Q_PROPERTY(bool isAWord MEMBER isAWord)
    Q_PROPERTY(bool zeroPointWord MEMBER zeroPointWord)
    Q_PROPERTY(qint64 points MEMBER points)
    Q_PROPERTY(QString alertText MEMBER alertText)
    Q_PROPERTY(bool showAlert MEMBER showAlert)
public:
    QString word;
    bool isAWord = false;
    bool zeroPointWord = false;
    qint64 points = 0;
    QString alertText;
    bool showAlert = false;
    friend bool operator==(const wordResultStruct&, const wordResultStruct&) = default;
};

// Not every default is zero or empty: a default-built user already carries autoJoin true, type
// "Anonymous", timeOfAlert 0.6 and accountAge 1.
class userStruct {
    Q_GADGET
    QML_VALUE_TYPE(userStruct)
    Q_PROPERTY(QString username MEMBER username)
    Q_PROPERTY(QString uid MEMBER uid)
    Q_PROPERTY(QString country MEMBER country)
    Q_PROPERTY(QString countryCode MEMBER countryCode)
    Q_PROPERTY(bool premium MEMBER premium)
    Q_PROPERTY(bool autoJoin MEMBER autoJoin)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(double rating MEMBER rating)
    Q_PROPERTY(qint64 rank MEMBER rank)
    Q_PROPERTY(qint64 gamesPlayed MEMBER gamesPlayed)
    Q_PROPERTY(qint64 uniqueWords MEMBER uniqueWords)
    Q_PROPERTY(double timeOfAlert MEMBER timeOfAlert)
    Q_PROPERTY(qint64 accountAge MEMBER accountAge)
public:
    QString username;
    QString uid;
    QString country;
    QString countryCode;
    bool premium = false;
    bool autoJoin = true;
    QString type = QStringLiteral("Anonymous");
    double rating = 0;
    qint64 rank = 0;
    qint64 gamesPlayed = 0;
    qint64 uniqueWords = 0;
    double timeOfAlert = 0.6;
    qint64 accountAge = 1;
    friend bool operator==(const userStruct&, const userStruct&) = default;
};

// Holds only place and no id, so equal places compare equal.
class gameSummaryObj {
    Q_GADGET
    QML_VALUE_TYPE(gameSummaryObj)
    Q_PROPERTY(qint64 place MEMBER place)
public:
    qint64 place = 0;
    friend bool operator==(const gameSummaryObj&, const gameSummaryObj&) = default;
};

class answerObj {
    Q_GADGET
    QML_VALUE_TYPE(answerObj)
    Q_PROPERTY(QDateTime time MEMBER time)
    Q_PROPERTY(qint64 value MEMBER value)
    Q_PROPERTY(QString word MEMBER word)
    Q_PROPERTY(qint64 wordPercent MEMBER wordPercent)
    Q_PROPERTY(qint64 wordRank MEMBER wordRank)
    Q_PROPERTY(QUuid id MEMBER id)
public:
    // Stamped with appNow at construction, so a default-built answer takes the scheduler's time
    // when a scheduler is installed.
    QDateTime time = appNow();
    qint64 value = 0;
    QString word;
    qint64 wordPercent = 0;
    qint64 wordRank = 0;
    QUuid id = QUuid::createUuid();
    friend bool operator==(const answerObj&, const answerObj&) = default;
};

// One entry of allRanksArray: a player's game result with its answers and letter map. QML reads
// the property names exactly as written, so renaming a field such as avgwordank2 breaks the QML
// that reads it.
class allranksObj {
    Q_GADGET
    QML_VALUE_TYPE(allranksObj)
    Q_PROPERTY(QList<answerObj> answerArray MEMBER answerArray)
    Q_PROPERTY(double avgwordank2 MEMBER avgwordank2)
    Q_PROPERTY(double avgwordrank MEMBER avgwordrank)
    Q_PROPERTY(QString country MEMBER country)
    Q_PROPERTY(QDateTime gameDate MEMBER gameDate)
    Q_PROPERTY(QString gameID MEMBER gameID)
    Q_PROPERTY(QVariantMap gameLetters MEMBER gameLetters)
    Q_PROPERTY(QString highestword MEMBER highestword)
    Q_PROPERTY(qint64 highestwordvalue MEMBER highestwordvalue)
    Q_PROPERTY(bool premium MEMBER premium)
    Q_PROPERTY(qint64 rank MEMBER rank)
    Q_PROPERTY(qint64 score MEMBER score)
    Q_PROPERTY(qint64 totalplayers MEMBER totalplayers)
    Q_PROPERTY(QString uid MEMBER uid)
    Q_PROPERTY(QString username MEMBER username)
    Q_PROPERTY(qint64 value MEMBER value)
    Q_PROPERTY(QUuid id MEMBER id)
public:
    QList<answerObj> answerArray;
    double avgwordank2 = 0;
    double avgwordrank = 0;
    QString country;
    // Defaults to the construction time from appNow. gameLetters below starts empty, unlike the
    // one in gameAnalysisStruct.
    QDateTime gameDate = appNow();
    QString gameID;
    QVariantMap gameLetters; // letter to status text
    QString highestword;
    qint64 highestwordvalue = 0;
    bool premium = false;
    qint64 rank = 0;
    qint64 score = 0;
    qint64 totalplayers = 0;
    QString uid;
    QString username;
    qint64 value = 0;
    QUuid id = QUuid::createUuid();
    friend bool operator==(const allranksObj&, const allranksObj&) = default;
};

// One rating record; premium is held as text, not as bool.
class ratingObj {
    Q_GADGET
    QML_VALUE_TYPE(ratingObj)
    Q_PROPERTY(double avgwordrank MEMBER avgwordrank)
    Q_PROPERTY(QString country MEMBER country)
    Q_PROPERTY(QDateTime date MEMBER date)
    Q_PROPERTY(qint64 gameNumber MEMBER gameNumber)
    Q_PROPERTY(QString gameid MEMBER gameid)
    Q_PROPERTY(QString premium MEMBER premium)
    Q_PROPERTY(double previousrating MEMBER previousrating)
    Q_PROPERTY(double ratingdelta MEMBER ratingdelta)
    Q_PROPERTY(double topNRating MEMBER topNRating)
    Q_PROPERTY(QString uid MEMBER uid)
    Q_PROPERTY(QString username MEMBER username)
    Q_PROPERTY(QUuid id MEMBER id)
public:
    double avgwordrank = 0;
    QString country;
    QDateTime date = appNow();
    qint64 gameNumber = 0;
    QString gameid;
    QString premium;
    double previousrating = 0;
    double ratingdelta = 0;
    double topNRating = 0;
    QString uid;
    QString username;
    QUuid id = QUuid::createUuid();
    friend bool operator==(const ratingObj&, const ratingObj&) = default;
};

// Wraps one ratingObj. The member is named ratingObj like its type, so the type is written
// ::ratingObj to name the global class rather than the member.
class ratingDoc {
    Q_GADGET
    QML_VALUE_TYPE(ratingDoc)
    Q_PROPERTY(bool newUser MEMBER newUser)
    Q_PROPERTY(QDateTime date MEMBER date)
    Q_PROPERTY(::ratingObj ratingObj MEMBER ratingObj)
    Q_PROPERTY(double previousrating MEMBER previousrating)
    Q_PROPERTY(double ratingDelta MEMBER ratingDelta)
    Q_PROPERTY(double topNRating MEMBER topNRating)
    Q_PROPERTY(bool exists MEMBER exists)
    Q_PROPERTY(QUuid id MEMBER id)
public:
    bool newUser = true;
    QDateTime date = appNow();
    ::ratingObj ratingObj;
    double previousrating = 0;
    double ratingDelta = 0;
    double topNRating = 0;
    bool exists = false;
    QUuid id = QUuid::createUuid();
    friend bool operator==(const ratingDoc&, const ratingDoc&) = default;
};

class simpleWordStruct {
    Q_GADGET
    QML_VALUE_TYPE(simpleWordStruct)
    Q_PROPERTY(qint64 value MEMBER value)
    Q_PROPERTY(QString word MEMBER word)
    Q_PROPERTY(QUuid id MEMBER id)
public:
    qint64 value = 0;
    QString word;
    QUuid id = QUuid::createUuid();
    friend bool operator==(const simpleWordStruct&, const simpleWordStruct&) = default;
};

class betterWordFromWordStruct {
    Q_GADGET
    QML_VALUE_TYPE(betterWordFromWordStruct)
    Q_PROPERTY(QString from MEMBER from)
    Q_PROPERTY(QString word MEMBER word)
    Q_PROPERTY(qint64 value MEMBER value)
    Q_PROPERTY(QUuid id MEMBER id)
public:
    QString from;
    QString word;
    qint64 value = 0;
    QUuid id = QUuid::createUuid();
    friend bool operator==(const betterWordFromWordStruct&, const betterWordFromWordStruct&) = default;
};

class uniqueWordsStruct {
    Q_GADGET
    QML_VALUE_TYPE(uniqueWordsStruct)
    Q_PROPERTY(QString word MEMBER word)
    Q_PROPERTY(QUuid id MEMBER id)
public:
    QString word;
    QUuid id = QUuid::createUuid();
    friend bool operator==(const uniqueWordsStruct&, const uniqueWordsStruct&) = default;
};

class gameAnalysisStruct {
    Q_GADGET
    QML_VALUE_TYPE(gameAnalysisStruct)
    Q_PROPERTY(QList<simpleWordStruct> wordsPlayedInOtherGames MEMBER wordsPlayedInOtherGames)
    Q_PROPERTY(qint64 roundscore MEMBER roundscore)
    Q_PROPERTY(QString uid MEMBER uid)
    Q_PROPERTY(QList<betterWordFromWordStruct> potentialBetterWordsWithUsedWord MEMBER
                   potentialBetterWordsWithUsedWord)
    Q_PROPERTY(QList<simpleWordStruct> topHundredWords MEMBER topHundredWords)
    Q_PROPERTY(QDateTime date MEMBER date)
    Q_PROPERTY(QVariantMap gameLetters MEMBER gameLetters)
    Q_PROPERTY(QString gameid MEMBER gameid)
    Q_PROPERTY(bool isDone MEMBER isDone)
    Q_PROPERTY(QList<uniqueWordsStruct> uniqueWords MEMBER uniqueWords)
    Q_PROPERTY(QUuid id MEMBER id)
public:
    // Each of these lists starts with one default element, not empty. So a default analysis
    // already holds one-element lists whose elements carry fresh ids, and two default-built
    // analyses compare unequal.
    QList<simpleWordStruct> wordsPlayedInOtherGames{simpleWordStruct{}};
    qint64 roundscore = 0;
    QString uid;
    QList<betterWordFromWordStruct> potentialBetterWordsWithUsedWord{betterWordFromWordStruct{}};
    QList<simpleWordStruct> topHundredWords{simpleWordStruct{}};
    QDateTime date = appNow();
    // Starts as the 26 letters all "disabled", like LexaroModel's initial letter maps.
    QVariantMap gameLetters = allLettersDisabled(); // letter to status text
    QString gameid;
    bool isDone = false;
    QList<uniqueWordsStruct> uniqueWords{uniqueWordsStruct{}};
    QUuid id = QUuid::createUuid();
    friend bool operator==(const gameAnalysisStruct&, const gameAnalysisStruct&) = default;
};

// Like bestWordStruct below, it has no id or time member, so a default-built value equals any
// other default-built one.
class boardAnalysisStruct {
    Q_GADGET
    QML_VALUE_TYPE(boardAnalysisStruct)
    Q_PROPERTY(QString bestPossibleWord MEMBER bestPossibleWord)
    Q_PROPERTY(qint64 numberPossibleWords MEMBER numberPossibleWords)
    Q_PROPERTY(qint64 bestWordPoints MEMBER bestWordPoints)
public:
    QString bestPossibleWord;
    qint64 numberPossibleWords = 0;
    qint64 bestWordPoints = 0;
    friend bool operator==(const boardAnalysisStruct&, const boardAnalysisStruct&) = default;
};

class bestWordStruct {
    Q_GADGET
    QML_VALUE_TYPE(bestWordStruct)
    Q_PROPERTY(QString bestWord MEMBER bestWord)
    Q_PROPERTY(qint64 bestWordPoints MEMBER bestWordPoints)
    Q_PROPERTY(QString bestWordUsername MEMBER bestWordUsername)
public:
    QString bestWord;
    qint64 bestWordPoints = 0;
    QString bestWordUsername;
    friend bool operator==(const bestWordStruct&, const bestWordStruct&) = default;
};

class skipAdsStruct {
    Q_GADGET
    QML_VALUE_TYPE(skipAdsStruct)
    Q_PROPERTY(bool isSkipped MEMBER isSkipped)
    Q_PROPERTY(QDateTime dateSkipped MEMBER dateSkipped)
    Q_PROPERTY(QDateTime dateExpires MEMBER dateExpires)
public:
    // Reads appNow once and passes it on, so both dates derive from the same instant.
    skipAdsStruct() : skipAdsStruct(appNow()) {}
    explicit skipAdsStruct(const QDateTime& now)
        : dateSkipped(now.addSecs(-600)), dateExpires(now.addSecs(6'150'000)) {}
    bool isSkipped = false;
    QDateTime dateSkipped;
    QDateTime dateExpires;
    friend bool operator==(const skipAdsStruct&, const skipAdsStruct&) = default;
};
