#pragma once
// The country tables on the app side: the 256 flag codes and display names, the lookups between
// them, and the flag image of a code. Lengths count user-perceived characters, not code units.

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// The tables, built once on first use, paired by index in the flag picker's order.
[[nodiscard]] const QStringList& countryCodes();
[[nodiscard]] const QStringList& countryNames();

// A two-character code to its display name: "USA" when no code matches; other text unchanged.
[[nodiscard]] QString countryNameForCode(const QString& text);
// A name of three or more characters, against the lower-cased names, to its code: "us" when none
// matches; shorter text unchanged.
[[nodiscard]] QString countryCodeForName(const QString& text);
// The flag image of a code exactly as the table holds it; any other text gets an empty URL, so it
// never becomes part of a path.
[[nodiscard]] QUrl flagSource(const QString& code);

// The rows of the flag picker, in table order, for a player with this many games played: the flags
// earned by games played only from their thresholds.
[[nodiscard]] QList<int> flagPickerRows(qint64 gamesPlayed);

// The same, for QML.
class Countries : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList countryCodes READ codes CONSTANT)
    Q_PROPERTY(QStringList countryNames READ names CONSTANT)

public:
    explicit Countries(QObject* parent = nullptr) : QObject(parent) {}

    [[nodiscard]] QStringList codes() const { return ::countryCodes(); }
    [[nodiscard]] QStringList names() const { return ::countryNames(); }

    Q_INVOKABLE QString countryNameForCode(const QString& text) const { return ::countryNameForCode(text); }
    Q_INVOKABLE QString countryCodeForName(const QString& text) const { return ::countryCodeForName(text); }
    Q_INVOKABLE QUrl flagSource(const QString& code) const { return ::flagSource(code); }
    Q_INVOKABLE QList<int> flagPickerRows(qint64 gamesPlayed) const { return ::flagPickerRows(gamesPlayed); }
};
