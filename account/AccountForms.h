#pragma once
// The sign-up form's age rules, for the screen and its tests.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace account {

// "good" for an age of 18 to 119 written as a decimal integer (an optional sign, then digits, within
// a signed 64-bit integer); "bad" for anything else, an empty text included.
[[nodiscard]] QString checkAge(const QString& age);
// The text with every character that is not one of the ten digits taken out, in order.
[[nodiscard]] QString filterAgeDigits(const QString& text);
// The age the sign-up sends: the text read as a decimal integer, 0 when it cannot be read.
[[nodiscard]] qint64 ageValue(const QString& age);
// A word popup's duration in seconds as the settings keep it: to one decimal, so steps of a tenth
// never add up to 0.30000000000000004.
[[nodiscard]] double alertDuration(double seconds);
// The settings stepper's label: the duration in the locale's format, with no trailing zero.
[[nodiscard]] QString alertDurationLabel(double seconds);

} // namespace account

// The rules above for QML, as the singleton AccountForms, with the app's debug-line writer and
// contact address.
class AccountForms : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit AccountForms(QObject* parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE static QString checkAge(const QString& age) { return account::checkAge(age); }
    Q_INVOKABLE static QString filterAgeDigits(const QString& text) { return account::filterAgeDigits(text); }
    Q_INVOKABLE static qint64 ageValue(const QString& age) { return account::ageValue(age); }
    Q_INVOKABLE static double alertDuration(double seconds) { return account::alertDuration(seconds); }
    Q_INVOKABLE static QString alertDurationLabel(double seconds) {
        return account::alertDurationLabel(seconds);
    }
    Q_INVOKABLE static QString contactEmail();
    // Writes one of the app's debug lines to standard output.
    Q_INVOKABLE static void debugLog(const QString& line);
};
