// The app as a desktop starts it: where its window opens, `--help`, a second start that hands over
// to the running copy, and the launcher and mail-link entries opened by xdg-open in its generic mode
// (no desktop environment), each in temporary XDG directories.

#include "app/WindowPlacement.h"
#include "tests/support/TestMain.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <memory>
#include <sys/types.h>

namespace {

// Generous: the embedded host reads the whole word list before the window shows.
constexpr int kStartTimeoutMs = 120000;

// A home of its own for the app: XDG directories, and an options file with a data directory there.
struct Home {
    // Removed with all its contents when the Home goes out of scope, so each test's XDG
    // directories, options file and data directory start empty.
    QTemporaryDir dir;

    // HOME is pointed here by environment(), so it exists before any start or script runs.
    Home() { QDir(dir.path()).mkpath(QStringLiteral("home")); }

    // Only joins `name` under the temporary directory; nothing is created.
    [[nodiscard]] QString path(const QString& name) const { return dir.filePath(name); }

    // Writes {"dataDir": "<tmp>/data"} to "options-data.json" for the default name. The file name
    // depends only on `dataDir`, so a second call rewrites the same file and returns the same
    // path. The data directory itself is not made, which lets the help and no-display tests check
    // that it stays absent. If the file cannot be opened, the path is still returned, with nothing
    // written.
    [[nodiscard]] QString options(const QString& dataDir = QStringLiteral("data")) const {
        QString file = path(QStringLiteral("options-") + dataDir + QStringLiteral(".json"));
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write(QJsonDocument(QJsonObject{{"dataDir", path(dataDir)}}).toJson());
        return file;
    }

    // The environment of a start with the settings in `config`, nothing from a desktop session.
    [[nodiscard]] QProcessEnvironment environment(const QString& config = QStringLiteral("config")) const {
        // Starts from the test's own environment, so PATH and any DISPLAY reach the app and
        // xdg-open.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without these session variables and BROWSER, xdg-open takes its generic path through the
        // .desktop entries.
        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "BROWSER"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        // Two starts with different `config` names have separate settings (and settings sockets)
        // but share the data directory named in the options file.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(config));
        // register-links.sh puts its launcher and icon under this directory; the xdg-open test
        // reads them from share/.
        env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("share")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The tests count this category's lines on standard error ("listening on", "another start
        // came here", "waiting for").
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("lexaro.links.debug=true"));
        return env;
    }
};

// One start of the app, its standard error kept as it comes.
struct Start {
    QProcess process;
    QByteArray errors;

    // The handler is connected before start() so that no early output is lost; it fills `errors`
    // only while an event loop runs, as in the QTRY macros' waits.
    Start(const QProcessEnvironment& env, const QStringList& arguments) {
        process.setProcessEnvironment(env);
        QObject::connect(&process, &QProcess::readyReadStandardError,
                         [this] { errors += process.readAllStandardError(); });
        process.start(QStringLiteral(LEXARO_BINARY), arguments);
    }
    // A polite terminate first, a kill after ten seconds, then a wait so that the process has
    // ended before QProcess is destroyed.
    ~Start() {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(10000))
                process.kill();
            process.waitForFinished();
        }
    }
    [[nodiscard]] bool ended() const { return process.state() == QProcess::NotRunning; }
    // Listening on its data directory's socket and its settings' socket, or only the second.
    [[nodiscard]] int sockets() const { return int(errors.count("listening on")); }
    // Also counts the longer "another start came here with a link" line.
    [[nodiscard]] int handOvers() const { return int(errors.count("another start came here")); }
};

} // namespace

class TestDesktop : public QObject {
    Q_OBJECT

private slots:
    // Rows traced with a minimum of 360x600. On a first run on the 1366x740 laptop, the window is
    // 740 high and 360 wide, and x = (1366-360)/2 = 503. On the tall screen, the 390x844 window is
    // centred: (1920-390)/2 = 765 and (1050-844)/2 = 103.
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
        // The minimum wins over the screen: 600 high on a 500-high screen, still centred across at
        // (800-360)/2 = 220.
        QTest::newRow("first run, tiny screen: the minimum")
            << QRect() << QRect(0, 0, 800, 500) << QRect(220, 0, 360, 600);
        QTest::newRow("last run's place") << QRect(100, 20, 500, 700) << laptop << QRect(100, 20, 500, 700);
        QTest::newRow("last run's size below the minimum")
            << QRect(100, 50, 200, 300) << laptop << QRect(100, 50, 360, 600);
        // Shifted back inside: x = 1366-500 = 866, y = 740-700 = 40, keeping the size.
        QTest::newRow("off the right and bottom edges")
            << QRect(1200, 600, 500, 700) << laptop << QRect(866, 40, 500, 700);
        QTest::newRow("off the left and top edges")
            << QRect(-300, -100, 500, 700) << laptop << QRect(0, 0, 500, 700);
        // Clipped to the whole available area.
        QTest::newRow("larger than the screen")
            << QRect(0, 0, 2000, 1200) << laptop << QRect(0, 0, 1366, 740);
        // The available area starts at x 64, so a saved x of 0 moves to 64.
        QTest::newRow("screen with a panel on the left")
            << QRect(0, 0, 400, 700) << QRect(64, 0, 1302, 740) << QRect(64, 0, 400, 700);
    }
    void windowFitsTheScreen() {
        QFETCH(QRect, saved);
        QFETCH(QRect, available);
        QFETCH(QRect, expected);
        QCOMPARE(WindowPlacement::initialGeometry(saved, available, QSize(360, 600)), expected);
    }

    void helpListsTheOptions_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("--help") << QStringList{"--help"};
        QTest::newRow("-h") << QStringList{"-h"};
        // An unknown option before --help still prints the help and exits with 0.
        QTest::newRow("with an unknown option") << QStringList{"--bogus", "--help"};
    }
    void helpListsTheOptions() {
        QFETCH(QStringList, arguments);
        Home home;
        QProcessEnvironment env = home.environment();
        // It needs no display.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        // With no display variables, help must print and exit before any platform is started.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        QProcess help;
        help.setProcessEnvironment(env);
        help.start(QStringLiteral(LEXARO_BINARY), arguments);
        QVERIFY(help.waitForFinished(30000));
        QCOMPARE(help.exitStatus(), QProcess::NormalExit);
        QCOMPARE(help.exitCode(), 0);
        const QString out = QString::fromUtf8(help.readAllStandardOutput());
        for (const char* option : {"--help", "--version", "--options <file>", "--host <name:port>",
                                   "--open-link <url>", "--repair-store"})
            QVERIFY2(out.contains(QLatin1String(option)), qPrintable(out));
        // Asking for help leaves the data directory uncreated.
        QVERIFY(!QDir(home.path(QStringLiteral("data"))).exists());
    }

    // Without a display the start ends with one line and code 2, as every start-up failure does (Qt
    // alone aborts, after several lines and a hint to reinstall).
    void noDisplay() {
        Home home;
        QProcessEnvironment env = home.environment();
        // Forces the X11 platform with DISPLAY unset, so opening the window cannot succeed.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        QProcess start;
        start.setProcessEnvironment(env);
        start.start(QStringLiteral(LEXARO_BINARY), {"--options", home.options()});
        QVERIFY(start.waitForFinished(60000));
        const QByteArray errors = start.readAllStandardError();
        QCOMPARE(start.exitStatus(), QProcess::NormalExit);
        QVERIFY2(start.exitCode() == 2, errors.constData());
        // Trimmed first so that a final newline does not count as a second line.
        const QList<QByteArray> lines = errors.trimmed().split('\n');
        QVERIFY2(lines.size() == 1 && lines.first().startsWith("lexaro: "), errors.constData());
        QVERIFY(!QDir(home.path(QStringLiteral("data"))).exists());
    }

    // Who runs first, and whether a second start with these settings and host comes to it; a running
    // copy that is busy (here: stopped until the second start has waited past its patience) is waited
    // for.
    void secondStart_data() {
        QTest::addColumn<QString>("secondConfig");
        QTest::addColumn<QStringList>("hostArguments");
        QTest::addColumn<bool>("handedOver");
        QTest::addColumn<bool>("busy");
        QTest::newRow("same settings, embedded host") << "config" << QStringList{} << true << false;
        QTest::newRow("other settings, same data") << "config2" << QStringList{} << true << false;
        QTest::newRow("other settings, same data, the running copy busy")
            << "config2" << QStringList{} << true << true;
        QTest::newRow("same settings, network host")
            << "config" << QStringList{"--host", "127.0.0.1:9"} << true << false;
        QTest::newRow("other settings, network host")
            << "config2" << QStringList{"--host", "127.0.0.1:9"} << false << false;
    }
    void secondStart() {
        QFETCH(QString, secondConfig);
        QFETCH(QStringList, hostArguments);
        QFETCH(bool, handedOver);
        QFETCH(bool, busy);
        Home home;
        // Both starts get the same options file, and so the same data directory.
        const QStringList arguments = QStringList{"--options", home.options()} + hostArguments;
        Start first(home.environment(), arguments);
        // With the embedded host, the first start listens on two sockets; with --host, only on its
        // settings socket.
        const int sockets = hostArguments.isEmpty() ? 2 : 1;
        // Ending also stops the wait, so that a failed start shows its standard error at once.
        QTRY_VERIFY_WITH_TIMEOUT(first.sockets() == sockets || first.ended(), kStartTimeoutMs);
        QVERIFY2(!first.ended(), first.errors.constData());
        if (busy)
            QCOMPARE(::kill(pid_t(first.process.processId()), SIGSTOP), 0);

        Start second(home.environment(secondConfig), arguments);
        if (busy) {
            // The second start logs "waiting for" once it has run out of patience; only then is
            // the first resumed.
            QTRY_VERIFY_WITH_TIMEOUT(second.errors.contains("waiting for") || second.ended(),
                                     kStartTimeoutMs);
            QCOMPARE(::kill(pid_t(first.process.processId()), SIGCONT), 0);
        }
        if (handedOver) {
            // A handed-over second start exits normally with code 0, and the first logs exactly
            // one arrival.
            QTRY_VERIFY_WITH_TIMEOUT(second.ended(), kStartTimeoutMs);
            QVERIFY2(second.process.exitStatus() == QProcess::NormalExit && second.process.exitCode() == 0,
                     qPrintable(QStringLiteral("exit %1: %2")
                                    .arg(second.process.exitCode())
                                    .arg(QString::fromUtf8(second.errors))));
            QTRY_COMPARE(first.handOvers(), 1);
        } else {
            // Other settings with a network host share no socket, so the second runs as a copy of
            // its own on one socket.
            QTRY_VERIFY_WITH_TIMEOUT(second.sockets() == 1 || second.ended(), kStartTimeoutMs);
            QVERIFY2(!second.ended(), second.errors.constData());
            QCOMPARE(first.handOvers(), 0);
        }
        // In every row, the first start outlives the second.
        QVERIFY2(!first.ended(), first.errors.constData());
    }

    // The entries that scripts/register-links.sh installs, as xdg-open reads them with no desktop
    // environment: the mail link reaches the running copy.
    void xdgOpenHandsAMailLinkToTheRunningCopy() {
        // Skipped rather than failed when xdg-open is not on PATH.
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
            QSKIP("xdg-utils is not installed (scripts/install-deps.sh installs it)");
        Home home;
        QProcessEnvironment env = home.environment();
        // xdg-open looks for a handler only with a display named; none is reached.
        if (env.value(QStringLiteral("DISPLAY")).isEmpty())
            env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":lexaro-test"));
        const QStringList arguments{"--options", home.options()};

        QProcess registering;
        registering.setProcessEnvironment(env);
        // The script gets the binary and the same options arguments, which it writes into the
        // entry's Exec line.
        registering.start(QStringLiteral("bash"),
                          QStringList{QStringLiteral(LEXARO_SOURCE_DIR "/scripts/register-links.sh"),
                                      QStringLiteral(LEXARO_BINARY)} +
                              arguments);
        QVERIFY(registering.waitForFinished(60000));
        QVERIFY2(registering.exitCode() == 0, registering.readAllStandardError().constData());

        // A .desktop file read as INI, under the share directory that XDG_DATA_HOME names.
        QSettings launcher(home.path(QStringLiteral("share/applications/lexaro.desktop")),
                           QSettings::IniFormat);
        launcher.beginGroup(QStringLiteral("Desktop Entry"));
        QCOMPARE(launcher.value(QStringLiteral("Name")).toString(), QStringLiteral("Lexaro"));
        QCOMPARE(launcher.value(QStringLiteral("Icon")).toString(), QStringLiteral("lexaro"));
        QVERIFY(launcher.value(QStringLiteral("Categories")).toString().split(';').contains("Game"));
        // options() returns the same path it wrote earlier, so the Exec line must name exactly
        // this options file.
        QCOMPARE(launcher.value(QStringLiteral("Exec")).toString(),
                 QStringLiteral(LEXARO_BINARY " --options ") + home.options());
        QVERIFY(QFile::exists(home.path(QStringLiteral("share/icons/hicolor/scalable/apps/lexaro.svg"))));

        Start running(env, arguments);
        // Two sockets: this copy uses the embedded host.
        QTRY_VERIFY_WITH_TIMEOUT(running.sockets() == 2 || running.ended(), kStartTimeoutMs);
        QVERIFY2(!running.ended(), running.errors.constData());

        QProcess open;
        open.setProcessEnvironment(env);
        open.start(
            QStringLiteral("xdg-open"),
            {QStringLiteral("lexaro://auth/action?mode=verifyEmail&oobCode=abcdefghijklmnopqrstuvwxyz")});
        QVERIFY(open.waitForFinished(kStartTimeoutMs));
        QVERIFY2(open.exitCode() == 0, open.readAllStandardError().constData());
        // xdg-open ran the entry's Exec line as a second start, and that start handed the link to
        // this copy.
        QTRY_VERIFY(running.errors.contains("another start came here with a link"));
    }
};

LEXARO_TEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
