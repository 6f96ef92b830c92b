#pragma once
// A system symbol drawn by name from the vendored icon set, in one colour. An unknown name draws
// nothing, takes no space and is logged once.

#include <QColor>
#include <QQuickPaintedItem>
#include <QSvgRenderer>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace platform {

class SystemImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // The symbol's height when no size is set, like a symbol set in a font of that size.
    Q_PROPERTY(qreal pointSize READ pointSize WRITE setPointSize NOTIFY pointSizeChanged)
    // Whether the name is known and its icon loaded.
    Q_PROPERTY(bool valid READ valid NOTIFY nameChanged)

public:
    explicit SystemImage(QQuickItem* parent = nullptr);
    ~SystemImage() override;

    [[nodiscard]] QString name() const { return name_; }
    void setName(const QString& name);
    [[nodiscard]] QColor color() const { return color_; }
    void setColor(const QColor& color);
    [[nodiscard]] qreal pointSize() const { return pointSize_; }
    void setPointSize(qreal size);
    [[nodiscard]] bool valid() const { return renderer_ != nullptr; }

    void paint(QPainter* painter) override;

    // The icon file a symbol name is drawn from, or an empty text for an unknown name.
    [[nodiscard]] static QString iconFile(const QString& name);

signals:
    void nameChanged();
    void colorChanged();
    void pointSizeChanged();

private:
    void reload();
    void updateImplicitSize();

    QString name_;
    QColor color_{Qt::white};
    qreal pointSize_ = 17;
    std::unique_ptr<QSvgRenderer> renderer_;
};

} // namespace platform
