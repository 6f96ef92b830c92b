#pragma once
// Web links for the screens: the configured page links and opening one in the desktop's browser.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace platform {

class Browser : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The public page of past leaderboards, from the options file; empty when not configured.
    Q_PROPERTY(QString pastLeaderboardsLink READ pastLeaderboardsLink CONSTANT)

public:
    using QObject::QObject;

    [[nodiscard]] static QString pastLeaderboardsLink();
    // Opens an http or https link in the browser; false when it is no such link or no browser
    // service is installed.
    Q_INVOKABLE static bool open(const QString& link);
};

} // namespace platform
