#pragma once
// Impact haptics. The desktop has no motor, so an impact is only recorded, which lets tests see it.

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace platform {

class Haptics : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Every impact since the last clear(), oldest first: "light", "medium" or "heavy".
    Q_PROPERTY(QStringList impacts READ impacts NOTIFY impactsChanged)

public:
    // The one instance, shared by C++ callers and every QML engine.
    static Haptics* instance();
    static Haptics* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    Q_INVOKABLE void light();
    Q_INVOKABLE void medium();
    Q_INVOKABLE void heavy();
    Q_INVOKABLE void clear();

    [[nodiscard]] QStringList impacts() const { return impacts_; }

signals:
    void impactsChanged();

private:
    explicit Haptics(QObject* parent = nullptr) : QObject(parent) {}
    void record(const QString& style);

    QStringList impacts_;
};

} // namespace platform
