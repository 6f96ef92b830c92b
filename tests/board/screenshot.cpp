// Renders the board of a running game on a fixed letter map to a PNG, for looking at the tiles,
// the number bubbles and the keys. Run it under a display with a GPU renderer, so the blur shows:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/board/board_screenshot board.png
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/board/board_screenshot board-join.png --join

#include "app/Theme.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestMain.h"
#include "tests/support/WindowGrab.h"

#include <QApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(LexaroPlugin)

int main(int argc, char* argv[]) {
    lexaro::test::pinTestEnvironment();
    QApplication app(argc, argv);
    QApplication::setPalette(Theme::darkPalette());
    lexaro::test::TestEnv env;
    lexaro::test::TestEnv::registerForQml(&env);
    const QStringList args = app.arguments();
    const QString output = args.size() > 1 && !args.at(1).startsWith(QLatin1String("--"))
                               ? args.at(1)
                               : QStringLiteral("board.png");

    QQuickView view;
    env.startFile(view.engine());
    view.setInitialProperties({{QStringLiteral("joining"), args.contains(QLatin1String("--join"))}});
    view.setSource(QUrl::fromLocalFile(QStringLiteral(BOARD_SCENE)));
    if (view.status() != QQuickView::Ready) {
        for (const auto& error : view.errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        return 1;
    }
    Theme::applyDarkPalette(&view);
    view.show();

    // A few frames for the fonts, the icons and the blur's layer.
    return lexaro::test::grabAfter(view, output, 800);
}
