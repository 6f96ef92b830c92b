// Renders the board of a running game on a fixed letter map to a PNG, for looking at the tiles,
// the number bubbles and the keys. Run it under a display with a GPU renderer, so the blur shows:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/board/board_screenshot board.png
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/board/board_screenshot board-join.png --join

#include "tests/support/Screenshot.h"

#include <QGuiApplication>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(LexaroPlugin)

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString output = args.size() > 1 && !args.at(1).startsWith(QLatin1String("--")) ? args.at(1)
                                                                                            : QStringLiteral("board.png");

    QQuickView view;
    // A few frames for the fonts, the icons and the blur's layer.
    return lexaro::test::showAndGrab(view, QStringLiteral(BOARD_SCENE),
                                     {{QStringLiteral("joining"), args.contains(QLatin1String("--join"))}}, output,
                                     800);
}
