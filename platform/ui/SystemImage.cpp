/*
 * Draws a named symbol by mapping the name to an SVG file in the resources, reading each file once
 * per process, writing the chosen colour into its source and rendering it with QSvgRenderer. A
 * change of name or colour rebuilds the renderer through reload(); a change of point size only
 * recomputes the implicit size. The implicit height is the point size and the width follows the
 * icon's proportions, while paint() fits the icon into whatever size the item is given.
 */
#include "platform/ui/SystemImage.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSet>

namespace platform {

namespace {

// Symbol name -> icon of resources/icons; the nearest icon where the set has no exact match.
const QHash<QString, QString>& nameTable() {
    // Built on first use; several names may share one icon, as both person circles do.
    static const QHash<QString, QString> table{
        {QStringLiteral("arrow.clockwise"), QStringLiteral("arrow-clockwise")},
        {QStringLiteral("arrow.uturn.backward"), QStringLiteral("arrow-return-left")},
        {QStringLiteral("chart.bar"), QStringLiteral("bar-chart")},
        {QStringLiteral("chevron.forward"), QStringLiteral("chevron-right")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("clock-history")},
        {QStringLiteral("delete.left"), QStringLiteral("backspace")},
        {QStringLiteral("die.face.5"), QStringLiteral("dice-5")},
        {QStringLiteral("gearshape.fill"), QStringLiteral("gear-fill")},
        {QStringLiteral("party.popper.fill"), QStringLiteral("party-popper-fill")},
        {QStringLiteral("pencil"), QStringLiteral("pencil")},
        {QStringLiteral("person"), QStringLiteral("person")},
        {QStringLiteral("person.fill"), QStringLiteral("person-fill")},
        {QStringLiteral("person.2.fill"), QStringLiteral("people-fill")},
        {QStringLiteral("person.3.fill"), QStringLiteral("people-3-fill")},
        {QStringLiteral("person.circle"), QStringLiteral("person-circle")},
        {QStringLiteral("person.crop.circle"), QStringLiteral("person-circle")},
        {QStringLiteral("play.tv"), QStringLiteral("play-btn")},
        {QStringLiteral("plus.slash.minus"), QStringLiteral("plus-slash-minus")},
        {QStringLiteral("questionmark.app"), QStringLiteral("question-square")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("box-arrow-up")},
        {QStringLiteral("square.grid.2x2"), QStringLiteral("grid")},
        {QStringLiteral("sum"), QStringLiteral("sum")},
        {QStringLiteral("xmark"), QStringLiteral("x-lg")},
    };
    return table;
}

QByteArray iconSource(const QString& file) {
    // Keyed by resource path and never emptied; a file that cannot be opened is cached as empty
    // bytes and is not read again.
    static QHash<QString, QByteArray> cache;
    auto it = cache.constFind(file);
    if (it == cache.cend()) {
        QFile f(file);
        it = cache.insert(file, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
    }
    return *it;
}

} // namespace

SystemImage::SystemImage(QQuickItem* parent) : QQuickPaintedItem(parent) {}

SystemImage::~SystemImage() = default;

QString SystemImage::iconFile(const QString& name) {
    const QString icon = nameTable().value(name);
    // A name missing from the table yields an empty icon name, and so an empty path.
    return icon.isEmpty() ? QString() : QStringLiteral(":/resources/icons/%1.svg").arg(icon);
}

void SystemImage::setName(const QString& name) {
    if (name == name_)
        return;
    name_ = name;
    // reload() runs before the signal so that a handler reading valid, which shares nameChanged,
    // already sees the new renderer.
    reload();
    emit nameChanged();
}

void SystemImage::setColor(const QColor& color) {
    if (color == color_)
        return;
    color_ = color;
    reload();
    emit colorChanged();
}

void SystemImage::setPointSize(qreal size) {
    if (qFuzzyCompare(size, pointSize_))
        return;
    pointSize_ = size;
    // Only the size changes, so the renderer built by reload() is kept.
    updateImplicitSize();
    emit pointSizeChanged();
}

// QtSvg draws currentColor as black, so the colour is written into the icon's source instead.
void SystemImage::reload() {
    // The old renderer is dropped first, so an unknown name or an SVG that does not parse leaves
    // the item with none: valid() false, zero implicit size and nothing painted.
    renderer_.reset();
    const QString file = iconFile(name_);
    if (file.isEmpty()) {
        // Each unknown name is warned about once per process across all items; an empty name is
        // never reported.
        static QSet<QString> reported;
        if (!name_.isEmpty() && !reported.contains(name_)) {
            reported.insert(name_);
            qWarning().noquote() << "SystemImage: no icon for the symbol" << name_;
        }
    } else {
        QByteArray source = iconSource(file);
        // The colour is written as #rrggbb without alpha; the alpha is applied as painter opacity
        // in paint().
        source.replace("currentColor", color_.name(QColor::HexRgb).toLatin1());
        auto renderer = std::make_unique<QSvgRenderer>(source);
        if (renderer->isValid())
            renderer_ = std::move(renderer);
    }
    updateImplicitSize();
    update();
}

void SystemImage::updateImplicitSize() {
    if (!renderer_) {
        setImplicitSize(0, 0);
        return;
    }
    const QSizeF box = renderer_->viewBoxF().size();
    // A view box with no height counts as square. Example: a 16 by 12 box at pointSize 17 gives an
    // implicit size of 22.67 by 17.
    const qreal aspect = box.height() > 0 ? box.width() / box.height() : 1;
    setImplicitSize(pointSize_ * aspect, pointSize_);
}

void SystemImage::paint(QPainter* painter) {
    if (!renderer_ || width() <= 0 || height() <= 0)
        return;
    // Scaled to fit and centred, keeping the icon's proportions.
    const QSizeF box = renderer_->viewBoxF().size().scaled(size(), Qt::KeepAspectRatio);
    const QRectF target((width() - box.width()) / 2, (height() - box.height()) / 2, box.width(),
                        box.height());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setOpacity(color_.alphaF());
    renderer_->render(painter, target);
}

} // namespace platform
