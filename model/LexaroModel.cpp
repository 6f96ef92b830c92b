/*
 * Builds the starting game state and the three keyboard rows. Each key takes its status from a
 * letter-to-status map and gets a fresh id.
 */
#include "model/LexaroModel.h"

#include "platform/Scheduler.h"
#include "platform/Services.h"

QDateTime appNow() {
    if (auto* scheduler = platform::services().scheduler)
        return scheduler->now();
    return QDateTime::currentDateTimeUtc();
}

QString freshUuidText() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QVariantMap allLettersDisabled() {
    QVariantMap letters;
    for (char c = 'A'; c <= 'Z'; ++c)
        letters.insert(QString(QLatin1Char(c)), QStringLiteral("disabled"));
    return letters;
}

QList<letterKey> buildKeyRow(const char* rowLetters, const QVariantMap& letters) {
    QList<letterKey> row;
    // Every call gives each key a new id, so a rebuilt row never compares equal to the old one and
    // LiveModel signals it as changed.
    for (const char* c = rowLetters; *c; ++c) {
        const QString letter = QString(QLatin1Char(*c));
        const auto it = letters.constFind(letter);
        row.append(letterKey{letter, it == letters.constEnd() ? QStringLiteral("disabled") : it->toString(),
                             freshUuidText()});
    }
    return row;
}

// gameDate comes before skipAds in the field list, so skipAds is built from the gameDate already
// set and both share one clock reading.
LexaroModel::LexaroModel()
    : allLetters(allLettersDisabled()), allLettersForUse(allLettersDisabled()), gameDate(appNow()),
      skipAds(gameDate) {}

void LexaroModel::resetKeyboard() {
    const QVariantMap disabled = allLettersDisabled();
    row1 = buildKeyRow(kKeyboardRow1, disabled);
    row2 = buildKeyRow(kKeyboardRow2, disabled);
    row3 = buildKeyRow(kKeyboardRow3, disabled);
}

void LexaroModel::setKeyboard(const QVariantMap& letters) {
    // All 26 letters are checked before anything is written, so a short map leaves allLetters and
    // the rows as they were; allLettersForUse is never touched here.
    for (char c = 'A'; c <= 'Z'; ++c) {
        if (!letters.contains(QString(QLatin1Char(c))))
            return;
    }
    allLetters = letters;
    row1 = buildKeyRow(kKeyboardRow1, letters);
    row2 = buildKeyRow(kKeyboardRow2, letters);
    row3 = buildKeyRow(kKeyboardRow3, letters);
}
