#pragma once
// A player's entries in a game's results, found in C++: a script loop over thousands of result
// records would hold the screen up as the results arrive.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class ResultEntries : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ResultEntries(QObject* parent = nullptr) : QObject(parent) {}

    // The entries of `ranks` (the live model's result list, or a script array of entries) whose
    // "uid" is `uid`, in their order.
    Q_INVOKABLE [[nodiscard]] QVariantList ofPlayer(const QVariant& ranks, const QString& uid) const;
};
