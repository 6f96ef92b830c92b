// The app's window on a desktop: where it opens and how large.

#include "app/WindowPlacement.h"
#include "tests/support/TestMain.h"

class TestDesktop : public QObject {
    Q_OBJECT

private slots:
    void windowFitsTheScreen_data() {
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("expected");
        const QRect laptop(0, 0, 1366, 740);
        const QRect tall(0, 0, 1920, 1050);
        QTest::newRow("first run, laptop: screen high, centred, at least the minimum width")
            << QRect() << laptop << QRect(503, 0, 360, 740);
        QTest::newRow("first run, tall screen: the phone's size")
            << QRect() << tall << QRect(765, 103, 390, 844);
        QTest::newRow("first run, tiny screen: the minimum")
            << QRect() << QRect(0, 0, 800, 500) << QRect(220, 0, 360, 600);
        QTest::newRow("last run's place") << QRect(100, 20, 500, 700) << laptop << QRect(100, 20, 500, 700);
        QTest::newRow("last run's size below the minimum")
            << QRect(100, 50, 200, 300) << laptop << QRect(100, 50, 360, 600);
        QTest::newRow("off the right and bottom edges")
            << QRect(1200, 600, 500, 700) << laptop << QRect(866, 40, 500, 700);
        QTest::newRow("off the left and top edges")
            << QRect(-300, -100, 500, 700) << laptop << QRect(0, 0, 500, 700);
        QTest::newRow("larger than the screen")
            << QRect(0, 0, 2000, 1200) << laptop << QRect(0, 0, 1366, 740);
        QTest::newRow("screen with a panel on the left")
            << QRect(0, 0, 400, 700) << QRect(64, 0, 1302, 740) << QRect(64, 0, 400, 700);
    }
    void windowFitsTheScreen() {
        QFETCH(QRect, saved);
        QFETCH(QRect, available);
        QFETCH(QRect, expected);
        QCOMPARE(WindowPlacement::initialGeometry(saved, available, QSize(360, 600)), expected);
    }
};

LEXARO_TEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
