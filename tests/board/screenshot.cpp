// Renders the board of a running game on a fixed letter map to a PNG, for looking at the tiles,
// the number bubbles and the keys. Run it under a display with a GPU renderer, so the blur shows:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/board/board_screenshot board.png
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/board/board_screenshot board-join.png --join

#include "tests/support/WindowGrab.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(LexaroPlugin)

int main(int argc, char* argv[]) {
    lexaro::test::ScreenshotApp shots(argc, argv);
    QQuickView view;
    const bool joining = QCoreApplication::arguments().contains(QLatin1String("--join"));
    if (!shots.show(view, QStringLiteral(BOARD_SCENE), {{QStringLiteral("joining"), joining}}))
        return 1;
    return lexaro::test::grab(&view, lexaro::test::firstArgument(QStringLiteral("board.png")),
                              shots.storeDeliveries());
}
