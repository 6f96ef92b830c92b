#pragma once
// Pushes a screen from anywhere inside a NavigationStack, for a tap that opens a screen without a
// Boolean to bind (NavigationLink is the bound form):
//     onClicked: Navigation.push(row, postGameStats, { gameID: row.gameID })
//     onClicked: Navigation.pushScreen(row, "Profile", { userUid: row.uid, ... })
// A screen pushed by name may be one that (through its own screens) opens the pushing screen again.

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlComponent;
class QQmlEngine;
class QJSEngine;
class QQuickItem;

class Navigation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static Navigation* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    // The nearest NavigationStack that holds `item`, or null.
    [[nodiscard]] static QQuickItem* stackOf(QQuickItem* item);
    // Pushes `page` with its initial `properties` onto the stack that holds `from` and returns the
    // new page; null (and nothing pushed) when `from` is on no stack or `page` is missing.
    Q_INVOKABLE static QQuickItem* push(QQuickItem* from, QQmlComponent* page,
                                        const QVariantMap& properties = {});

    // The same with the module's screen of that name (qrc:/Lexaro/<name>.qml); null and a warning
    // when it cannot be loaded.
    Q_INVOKABLE static QQuickItem* pushScreen(QQuickItem* from, const QString& name,
                                              const QVariantMap& properties = {});

private:
    explicit Navigation(QObject* parent = nullptr) : QObject(parent) {}
};
