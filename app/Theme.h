#pragma once
// The app's palette: twenty named colours of its own catalogue, each made once, when a view first
// asks for it, plus the platform's standard colours and the toolkit's standard spacing and padding.
// QML reaches it as the singleton `Theme` (QtQuick's own `Palette` type takes that name); a
// property starts with a small letter, so `DoubleBG` is `Theme.doubleBG`, and `Theme.named()`
// reaches every colour by its catalogue name, the only way to `switch`.

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QQuickWindow;
class QJSEngine;

class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor letterGray READ letterGray CONSTANT)
    Q_PROPERTY(QColor doubleBG READ doubleBG CONSTANT)
    Q_PROPERTY(QColor doubleBorder READ doubleBorder CONSTANT)
    Q_PROPERTY(QColor bubbleRed READ bubbleRed CONSTANT)
    Q_PROPERTY(QColor tripleBG READ tripleBG CONSTANT)
    Q_PROPERTY(QColor tripleBorder READ tripleBorder CONSTANT)
    Q_PROPERTY(QColor bSGreen READ bSGreen CONSTANT)
    Q_PROPERTY(QColor bSGreenBorder READ bSGreenBorder CONSTANT)
    Q_PROPERTY(QColor bSGreenText READ bSGreenText CONSTANT)
    Q_PROPERTY(QColor bSRed READ bSRed CONSTANT)
    Q_PROPERTY(QColor bSRedBorder READ bSRedBorder CONSTANT)
    Q_PROPERTY(QColor bSRedText READ bSRedText CONSTANT)
    Q_PROPERTY(QColor darkBG READ darkBG CONSTANT)
    Q_PROPERTY(QColor darkBGDarker READ darkBGDarker CONSTANT)
    Q_PROPERTY(QColor darkPurple READ darkPurple CONSTANT)
    Q_PROPERTY(QColor lightPurple READ lightPurple CONSTANT)
    Q_PROPERTY(QColor lightButton READ lightButton CONSTANT)
    Q_PROPERTY(QColor zintorange READ zintorange CONSTANT)
    Q_PROPERTY(QColor purpleAccent READ purpleAccent CONSTANT)
    // The platform's standard colours in the dark appearance.
    Q_PROPERTY(QColor systemGray READ systemGray CONSTANT)
    Q_PROPERTY(QColor systemRed READ systemRed CONSTANT)
    Q_PROPERTY(QColor systemGreen READ systemGreen CONSTANT)
    Q_PROPERTY(QColor systemBlue READ systemBlue CONSTANT)
    Q_PROPERTY(QColor systemYellow READ systemYellow CONSTANT)
    Q_PROPERTY(QColor systemPink READ systemPink CONSTANT)
    Q_PROPERTY(QColor systemPurple READ systemPurple CONSTANT)
    Q_PROPERTY(QColor systemOrange READ systemOrange CONSTANT)
    Q_PROPERTY(QColor primaryLabel READ primaryLabel CONSTANT)
    // Behind text inputs, group boxes and the rows of a grouped list.
    Q_PROPERTY(QColor secondarySystemBackground READ secondarySystemBackground CONSTANT)
    // Behind group boxes: one step lighter, so that a box stands out on "DarkBG".
    Q_PROPERTY(QColor tertiarySystemBackground READ tertiarySystemBackground CONSTANT)
    // The toolkit's standard spacing between stacked views and its standard padding, in points.
    Q_PROPERTY(qreal standardSpacing READ standardSpacing CONSTANT)
    Q_PROPERTY(qreal standardPadding READ standardPadding CONSTANT)

public:
    static Theme* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    [[nodiscard]] static QColor letterGray();
    [[nodiscard]] static QColor doubleBG();
    [[nodiscard]] static QColor doubleBorder();
    [[nodiscard]] static QColor bubbleRed();
    [[nodiscard]] static QColor tripleBG();
    [[nodiscard]] static QColor tripleBorder();
    [[nodiscard]] static QColor bSGreen();
    [[nodiscard]] static QColor bSGreenBorder();
    [[nodiscard]] static QColor bSGreenText();
    [[nodiscard]] static QColor bSRed();
    [[nodiscard]] static QColor bSRedBorder();
    [[nodiscard]] static QColor bSRedText();
    [[nodiscard]] static QColor darkBG();
    [[nodiscard]] static QColor darkBGDarker();
    [[nodiscard]] static QColor switchColor();
    [[nodiscard]] static QColor darkPurple();
    [[nodiscard]] static QColor lightPurple();
    [[nodiscard]] static QColor lightButton();
    [[nodiscard]] static QColor zintorange();
    [[nodiscard]] static QColor purpleAccent();

    [[nodiscard]] static QColor systemGray() { return QColor(0x8e, 0x8e, 0x93); }
    [[nodiscard]] static QColor systemRed() { return QColor(0xff, 0x45, 0x3a); }
    [[nodiscard]] static QColor systemGreen() { return QColor(0x30, 0xd1, 0x58); }
    [[nodiscard]] static QColor systemBlue() { return QColor(0x0a, 0x84, 0xff); }
    [[nodiscard]] static QColor systemYellow() { return QColor(0xff, 0xd6, 0x0a); }
    [[nodiscard]] static QColor systemPink() { return QColor(0xff, 0x37, 0x5f); }
    [[nodiscard]] static QColor systemPurple() { return QColor(0xbf, 0x5a, 0xf2); }
    [[nodiscard]] static QColor systemOrange() { return QColor(0xff, 0x9f, 0x0a); }
    [[nodiscard]] static QColor primaryLabel() { return QColor(Qt::white); }
    [[nodiscard]] static QColor secondarySystemBackground() { return QColor(0x1c, 0x1c, 0x1e); }
    [[nodiscard]] static QColor tertiarySystemBackground() { return QColor(0x2c, 0x2c, 0x2e); }
    [[nodiscard]] static qreal standardSpacing() { return 8; }
    [[nodiscard]] static qreal standardPadding() { return 16; }

    // The controls' colour scheme in the dark appearance, and the same set as the palette of every
    // control that `window` shows.
    [[nodiscard]] static QPalette darkPalette();
    static void applyDarkPalette(QQuickWindow* window);

    // A palette colour by its catalogue name; an unknown name gives an invalid colour.
    Q_INVOKABLE static QColor named(const QString& name);

private:
    explicit Theme(QObject* parent = nullptr) : QObject(parent) {}
};
