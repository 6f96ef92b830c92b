#pragma once
// Local key-value preferences: QSettings in the app, a plain in-memory map in tests.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>

namespace platform {

class Preferences {
public:
    // inMemory: keep values in this object only (tests).
    explicit Preferences(bool inMemory = false) {
        if (!inMemory)
            settings_ = std::make_unique<QSettings>();
    }
    [[nodiscard]] QVariant value(const QString& key) const {
        return settings_ ? settings_->value(key) : memory_.value(key);
    }
    void setValue(const QString& key, const QVariant& value) {
        if (settings_)
            settings_->setValue(key, value);
        else
            memory_.insert(key, value);
    }
    void remove(const QString& key) {
        if (settings_)
            settings_->remove(key);
        else
            memory_.remove(key);
    }

    // Makes the backing file readable and writable by its owner only, creating it when missing; call
    // before storing a secret such as a session token (later saves keep the file's permissions).
    void restrictToOwner() {
        if (!settings_)
            return;
        settings_->sync();
        const QString file = settings_->fileName();
        if (!QFileInfo::exists(file)) {
            QDir().mkpath(QFileInfo(file).absolutePath());
            QFile create(file);
            if (!create.open(QIODevice::WriteOnly))
                return;
        }
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

private:
    std::unique_ptr<QSettings> settings_;
    QVariantMap memory_;
};

} // namespace platform
