#pragma once
// Sharing a link: the desktop has no share sheet, so the link goes to the clipboard and the user
// is told so.

#include <QObject>
#include <QString>

namespace platform {

class ShareSheet : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)

public:
    using QObject::QObject;
    // Copies the link and returns the text to show ("Link copied to the clipboard").
    Q_INVOKABLE QString share(const QString& link);
    [[nodiscard]] QString message() const { return message_; }

signals:
    // Every share, even when the text is the same as before.
    void messageChanged();

private:
    QString message_;
};

} // namespace platform
