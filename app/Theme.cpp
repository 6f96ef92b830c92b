#include "app/Theme.h"

#include <QHash>
#include <QJSEngine>

namespace {

// The catalogue: each colour's name and its value on the dark appearance.
QColor catalogColor(const char* name) {
    static const QHash<QByteArray, QRgb> catalog{
        {"letterGray", 0x3a3a3f},    {"DoubleBG", 0x1d4f91},      {"DoubleBorder", 0x6aaeff},
        {"BubbleRed", 0xe5383b},     {"TripleBG", 0x5b2d9e},      {"TripleBorder", 0xc39bff},
        {"BSGreen", 0x1c3b27},       {"BSGreenBorder", 0x34c759}, {"BSGreenText", 0x7ee69a},
        {"BSRed", 0x3f1c20},         {"BSRedBorder", 0xe5484d},   {"BSRedText", 0xff6b6b},
        {"DarkBG", 0x1c1b22},        {"DarkBGDarker", 0x121116},  {"switch", 0x8b6cff},
        {"DarkPurple", 0x2b1c4f},    {"LightPurple", 0x6e4fd0},   {"LightButton", 0x8c84a8},
        {"zintorange", 0xff9f0a},    {"PurpleAccent", 0x9d7dff},
    };
    return QColor(catalog.value(name));
}

// Each colour has its own one-time initialisation: the first caller looks it up, every later one
// shares the value.
template <int Index>
QColor once(const char* name) {
    static const QColor color = catalogColor(name);
    return color;
}

} // namespace

Theme* Theme::create(QQmlEngine*, QJSEngine*) {
    static Theme* const theme = new Theme; // lives until the process ends
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    return theme;
}

QColor Theme::letterGray() { return once<1>("letterGray"); }
QColor Theme::doubleBG() { return once<2>("DoubleBG"); }
QColor Theme::doubleBorder() { return once<3>("DoubleBorder"); }
QColor Theme::bubbleRed() { return once<4>("BubbleRed"); }
QColor Theme::tripleBG() { return once<5>("TripleBG"); }
QColor Theme::tripleBorder() { return once<6>("TripleBorder"); }
QColor Theme::bSGreen() { return once<7>("BSGreen"); }
QColor Theme::bSGreenBorder() { return once<8>("BSGreenBorder"); }
QColor Theme::bSGreenText() { return once<9>("BSGreenText"); }
QColor Theme::bSRed() { return once<10>("BSRed"); }
QColor Theme::bSRedBorder() { return once<11>("BSRedBorder"); }
QColor Theme::bSRedText() { return once<12>("BSRedText"); }
QColor Theme::darkBG() { return once<13>("DarkBG"); }
QColor Theme::darkBGDarker() { return once<14>("DarkBGDarker"); }
QColor Theme::switchColor() { return once<15>("switch"); }
QColor Theme::darkPurple() { return once<16>("DarkPurple"); }
QColor Theme::lightPurple() { return once<17>("LightPurple"); }
QColor Theme::lightButton() { return once<18>("LightButton"); }
QColor Theme::zintorange() { return once<19>("zintorange"); }
QColor Theme::purpleAccent() { return once<20>("PurpleAccent"); }

QColor Theme::named(const QString& name) {
    static const QHash<QString, QColor (*)()> byName{
        {QStringLiteral("letterGray"), &letterGray},       {QStringLiteral("DoubleBG"), &doubleBG},
        {QStringLiteral("DoubleBorder"), &doubleBorder},   {QStringLiteral("BubbleRed"), &bubbleRed},
        {QStringLiteral("TripleBG"), &tripleBG},           {QStringLiteral("TripleBorder"), &tripleBorder},
        {QStringLiteral("BSGreen"), &bSGreen},             {QStringLiteral("BSGreenBorder"), &bSGreenBorder},
        {QStringLiteral("BSGreenText"), &bSGreenText},     {QStringLiteral("BSRed"), &bSRed},
        {QStringLiteral("BSRedBorder"), &bSRedBorder},     {QStringLiteral("BSRedText"), &bSRedText},
        {QStringLiteral("DarkBG"), &darkBG},               {QStringLiteral("DarkBGDarker"), &darkBGDarker},
        {QStringLiteral("switch"), &switchColor},          {QStringLiteral("DarkPurple"), &darkPurple},
        {QStringLiteral("LightPurple"), &lightPurple},     {QStringLiteral("LightButton"), &lightButton},
        {QStringLiteral("zintorange"), &zintorange},       {QStringLiteral("PurpleAccent"), &purpleAccent},
    };
    const auto make = byName.value(name);
    return make ? make() : QColor();
}
