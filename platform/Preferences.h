#pragma once
// Local key-value preferences: QSettings in the app, a plain in-memory map in tests.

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

private:
    std::unique_ptr<QSettings> settings_;
    QVariantMap memory_;
};

} // namespace platform
