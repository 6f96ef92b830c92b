/*
 * Serves the app's named colours from one fixed catalogue and builds a dark QPalette for windows.
 * Each named getter goes through once<N>, which looks its name up in the catalogue on first call
 * and caches the result in a static unique to that N. named() maps the same catalogue names to
 * those getters for QML. applyDarkPalette copies darkPalette() role by role onto a window's QML
 * palette object.
 */
#include "app/Theme.h"

#include <QHash>
#include <QJSEngine>
#include <QQuickWindow>

namespace {

// The catalogue: each colour's name and its value on the dark appearance.
QColor catalogColor(const char* name) {
    // A name missing from this table makes value() return 0, which gives a valid colour built from
    // 0 rather than an invalid one. Only named() reports unknown names as invalid.
    static const QHash<QByteArray, QRgb> catalog{
        {"letterGray", 0x3a3a3f}, {"DoubleBG", 0x1d4f91},      {"DoubleBorder", 0x6aaeff},
        {"BubbleRed", 0xe5383b},  {"TripleBG", 0x5b2d9e},      {"TripleBorder", 0xc39bff},
        {"BSGreen", 0x1c3b27},    {"BSGreenBorder", 0x34c759}, {"BSGreenText", 0x7ee69a},
        {"BSRed", 0x3f1c20},      {"BSRedBorder", 0xe5484d},   {"BSRedText", 0xff6b6b},
        {"DarkBG", 0x1c1b22},     {"DarkBGDarker", 0x121116},  {"switch", 0x8b6cff},
        {"DarkPurple", 0x2b1c4f}, {"LightPurple", 0x6e4fd0},   {"LightButton", 0x8c84a8},
        {"zintorange", 0xff9f0a}, {"PurpleAccent", 0x9d7dff},
    };
    return QColor(catalog.value(name));
}

// Each colour has its own one-time initialisation: the first caller looks it up, every later one
// shares the value.
template <int Index> QColor once(const char* name) {
    // The Index argument alone separates the statics. If two getters used the same Index, the
    // later one would get the first one's cached colour, so every getter needs its own number.
    static const QColor color = catalogColor(name);
    return color;
}

} // namespace

Theme* Theme::create(QQmlEngine*, QJSEngine*) {
    // The static is built on the first call, and every later call returns that same object.
    // CppOwnership keeps the JS engine from deleting it.
    static Theme* const theme = new Theme; // lives until the process ends
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    return theme;
}

QColor Theme::letterGray() {
    return once<1>("letterGray");
}
QColor Theme::doubleBG() {
    return once<2>("DoubleBG");
}
QColor Theme::doubleBorder() {
    return once<3>("DoubleBorder");
}
QColor Theme::bubbleRed() {
    return once<4>("BubbleRed");
}
QColor Theme::tripleBG() {
    return once<5>("TripleBG");
}
QColor Theme::tripleBorder() {
    return once<6>("TripleBorder");
}
QColor Theme::bSGreen() {
    return once<7>("BSGreen");
}
QColor Theme::bSGreenBorder() {
    return once<8>("BSGreenBorder");
}
QColor Theme::bSGreenText() {
    return once<9>("BSGreenText");
}
QColor Theme::bSRed() {
    return once<10>("BSRed");
}
QColor Theme::bSRedBorder() {
    return once<11>("BSRedBorder");
}
QColor Theme::bSRedText() {
    return once<12>("BSRedText");
}
QColor Theme::darkBG() {
    return once<13>("DarkBG");
}
QColor Theme::darkBGDarker() {
    return once<14>("DarkBGDarker");
}
// There is no property for this colour, so QML reaches it only through named("switch").
QColor Theme::switchColor() {
    return once<15>("switch");
}
QColor Theme::darkPurple() {
    return once<16>("DarkPurple");
}
QColor Theme::lightPurple() {
    return once<17>("LightPurple");
}
QColor Theme::lightButton() {
    return once<18>("LightButton");
}
QColor Theme::zintorange() {
    return once<19>("zintorange");
}
QColor Theme::purpleAccent() {
    return once<20>("PurpleAccent");
}

// For example, named("switch") finds switchColor, which calls once<15>("switch"). An unknown name
// finds a null pointer, and the result is an invalid QColor().
QColor Theme::named(const QString& name) {
    static const QHash<QString, QColor (*)()> byName{
        {QStringLiteral("letterGray"), &letterGray},
        {QStringLiteral("DoubleBG"), &doubleBG},
        {QStringLiteral("DoubleBorder"), &doubleBorder},
        {QStringLiteral("BubbleRed"), &bubbleRed},
        {QStringLiteral("TripleBG"), &tripleBG},
        {QStringLiteral("TripleBorder"), &tripleBorder},
        {QStringLiteral("BSGreen"), &bSGreen},
        {QStringLiteral("BSGreenBorder"), &bSGreenBorder},
        {QStringLiteral("BSGreenText"), &bSGreenText},
        {QStringLiteral("BSRed"), &bSRed},
        {QStringLiteral("BSRedBorder"), &bSRedBorder},
        {QStringLiteral("BSRedText"), &bSRedText},
        {QStringLiteral("DarkBG"), &darkBG},
        {QStringLiteral("DarkBGDarker"), &darkBGDarker},
        {QStringLiteral("switch"), &switchColor},
        {QStringLiteral("DarkPurple"), &darkPurple},
        {QStringLiteral("LightPurple"), &lightPurple},
        {QStringLiteral("LightButton"), &lightButton},
        {QStringLiteral("zintorange"), &zintorange},
        {QStringLiteral("PurpleAccent"), &purpleAccent},
    };
    const auto make = byName.value(name);
    return make ? make() : QColor();
}

QPalette Theme::darkPalette() {
    QPalette p;
    // Each value is a plain RGB number, and the QColor built from it is fully opaque.
    const auto set = [&p](QPalette::ColorRole role, QRgb rgb) { p.setColor(role, QColor(rgb)); };
    set(QPalette::Window, 0x000000);
    set(QPalette::WindowText, 0xffffff);
    set(QPalette::Base, 0x1c1c1e);
    set(QPalette::AlternateBase, 0x2c2c2e);
    set(QPalette::Text, 0xffffff);
    set(QPalette::Button, 0x2c2c2e);
    set(QPalette::ButtonText, 0xffffff);
    set(QPalette::BrightText, 0xffffff);
    set(QPalette::Highlight, 0x0a84ff);
    set(QPalette::HighlightedText, 0xffffff);
    set(QPalette::PlaceholderText, 0x8e8e93);
    set(QPalette::Mid, 0x3a3a3c);
    set(QPalette::Dark, 0xffffff);
    set(QPalette::Light, 0x48484a);
    set(QPalette::ToolTipBase, 0x2c2c2e);
    set(QPalette::ToolTipText, 0xffffff);
    return p;
}

void Theme::applyDarkPalette(QQuickWindow* window) {
    // The window's palette object has one colour property per role, named as in QML.
    auto* target = window ? window->property("palette").value<QObject*>() : nullptr;
    if (!target)
        return;
    // These names must match the QML palette's property names. setProperty with a name that
    // matches no declared property only adds a dynamic property, so that role would not change.
    static const std::pair<const char*, QPalette::ColorRole> roles[] = {
        {"window", QPalette::Window},
        {"windowText", QPalette::WindowText},
        {"base", QPalette::Base},
        {"alternateBase", QPalette::AlternateBase},
        {"text", QPalette::Text},
        {"button", QPalette::Button},
        {"buttonText", QPalette::ButtonText},
        {"brightText", QPalette::BrightText},
        {"highlight", QPalette::Highlight},
        {"highlightedText", QPalette::HighlightedText},
        {"placeholderText", QPalette::PlaceholderText},
        {"mid", QPalette::Mid},
        {"dark", QPalette::Dark},
        {"light", QPalette::Light},
        {"toolTipBase", QPalette::ToolTipBase},
        {"toolTipText", QPalette::ToolTipText},
    };
    const QPalette palette = darkPalette();
    for (const auto& [name, role] : roles)
        target->setProperty(name, palette.color(role));
}
