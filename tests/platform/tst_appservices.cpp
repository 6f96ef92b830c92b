/*
 * Starts the whole application stack in process, and also runs the lexaro executable as a child
 * process. servicesReachTheHost starts AppServices in memory with a cheap scrypt cost and installs
 * it into the global platform::services(). It then signs in anonymously, waits for the user
 * document and a getTime answer, and checks that destroying the AppServices empties the globals
 * again. executableRefusesToStart runs the executable against broken options or data directories
 * and expects exit code 2 with a single stderr line; repairCommand damages a store, runs
 * --repair-store and starts a Host on the result. runLexaro points each child's environment into a
 * temporary directory.
 */
#include "backend/Host.h"
#include "platform/AuthService.h"
#include "platform/CallableFunctions.h"
#include "platform/Dates.h"
#include "platform/DocumentStore.h"
#include "platform/Preferences.h"
#include "platform/Services.h"
#include "platform/wiring/AppServices.h"
#include "tests/support/TestMain.h"

#include <QProcess>
#include <QTemporaryDir>

class TestAppServices : public QObject {
    Q_OBJECT

private slots:
    void servicesReachTheHost() {
        QString error;
        auto options = platform::loadOptionsFromArguments({"lexaro"}, &error);
        QVERIFY2(options, qPrintable(error));
        // Replaces the loaded cost with n 1024, r 8, p 1 so that hashing stays cheap in the test.
        options->scrypt = platform::PasswordHashCost{1024, 8, 1};
        platform::Preferences preferences(true);
        platform::AppServices::Overrides overrides;
        overrides.inMemory = true;
        overrides.schedule = false;
        // The overrides are filled in before start; preferences points at a local, which must stay
        // alive as long as app.
        overrides.preferences = &preferences;
        auto app = platform::AppServices::start(*options, &error, overrides);
        QVERIFY2(app, qPrintable(error));
        // install publishes the started services into platform::services(), and the checks below
        // read them from there rather than from app.
        app->install();
        platform::Services& s = platform::services();
        QVERIFY(s.store && s.functions && s.auth && s.scheduler && s.preferences && s.geoIp && s.shareSheet &&
                s.constants);

        bool signedIn = false;
        // signInAnonymously completes later, so the flag is set only inside the completion and is
        // waited for with QTRY.
        s.auth->signInAnonymously([&](const auto& user, const auto& e) { signedIn = user && !e; });
        QTRY_VERIFY(signedIn);
        const QString uid = s.auth->currentUser()->uid;

        // The new player's record, written by the host, reaches the app's listener.
        std::optional<platform::DocumentSnapshot> player;
        // Snapshots of a document that does not exist yet are skipped; the test waits until one
        // that exists arrives.
        auto reg = s.store->addDocumentListener("users/" + uid, [&](const auto& snapshot, const auto&) {
            if (snapshot.exists)
                player = snapshot;
        });
        QTRY_VERIFY(player);
        // A newly created player record carries the country "Pending".
        QCOMPARE(docs::textOr(player->data, "country"), std::string("Pending"));
        // Detaches the listener, which captures player by reference, before the services go away.
        reg.remove();

        std::optional<QDateTime> serverTime;
        // The answer map holds the server time as ISO 8601 text under time3. If the text does not
        // parse, parseIso8601 returns nullopt, serverTime stays empty and the wait fails.
        s.functions->callable("getTime").call(
            docs::Map{{"text", "hi"}}, [&](const docs::Value& data, const auto& e) {
                if (!e && data.map())
                    serverTime =
                        platform::parseIso8601(QString::fromStdString(docs::textOr(*data.map(), "time3")));
            });
        QTRY_VERIFY(serverTime);
        // Allows up to 60 seconds of difference from the local UTC clock, in either direction.
        QVERIFY(qAbs(serverTime->secsTo(QDateTime::currentDateTimeUtc())) < 60);

        // Destroying the AppServices must also clear the globals that install set.
        app.reset();
        QVERIFY(!platform::services().store && !platform::services().auth);
    }

    // Every start-up failure: exit code 2 and one line naming the path or key at fault. In the
    // options, $DIR stands for a fresh directory; `setup` prepares it.
    void executableRefusesToStart_data() {
        QTest::addColumn<QByteArray>("options"); // empty: no --options
        QTest::addColumn<QStringList>("extraArguments");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("reason");
        // Option fragment for rows that need a data directory. $DIR is expanded to the temporary
        // path both in the file and in the expected reason.
        const QByteArray data = "\"dataDir\": \"$DIR/data\"";
        // The cut-off JSON must be reported with an offset into the file.
        QTest::newRow("malformed file") << QByteArray("{\"dataDir\": ") << QStringList{} << ""
                                        << "offset";
        QTest::newRow("unreadable file")
            << QByteArray() << QStringList{"--options", "/nonexistent/o.json"} << ""
            << "/nonexistent/o.json";
        QTest::newRow("missing word list")
            << QByteArray("{\"wordListPath\": \"/nonexistent/words\"}") << QStringList{} << ""
            << "/nonexistent/words";
        // The setup fills the list with only "Capital" and "not-a-word", and start-up must still
        // fail naming the words file.
        QTest::newRow("empty word list") << QByteArray("{" + data + ", \"wordListPath\": \"$DIR/words\"}")
                                         << QStringList{} << "empty words"
                                         << "$DIR/words";
        QTest::newRow("unknown argument") << QByteArray() << QStringList{"--frobnicate"} << ""
                                          << "frobnicate";
        QTest::newRow("scrypt too costly") << QByteArray("{\"scrypt\": {\"p\": 64}}") << QStringList{} << ""
                                           << "scrypt.p";
        // The setup creates the data directory, removes it again and writes a plain file at its
        // path.
        QTest::newRow("data directory is a file")
            << QByteArray("{" + data + "}") << QStringList{} << "data file"
            << "$DIR/data";
        QTest::newRow("outbox is a file") << QByteArray("{" + data + "}") << QStringList{} << "outbox file"
                                          << "$DIR/data/outbox is not a directory";
        // The setup leaves only store/CURRENT in place, so auth/ is absent.
        QTest::newRow("damaged data") << QByteArray("{" + data + "}") << QStringList{} << "store only"
                                      << "$DIR/data is damaged: auth/ is missing";
        // The setup starts a Host on the same data directory and keeps it in running until the
        // child has exited.
        QTest::newRow("another copy running")
            << QByteArray("{" + data + "}") << QStringList{} << "running"
            << "another copy of Lexaro is running on the data directory $DIR/data";
    }
    void executableRefusesToStart() {
        QFETCH(QByteArray, options);
        QFETCH(QStringList, extraArguments);
        QFETCH(QString, setup);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        // Expected reasons name real paths, so the placeholder is expanded before the comparison.
        reason.replace("$DIR", dir.path());
        QStringList arguments = extraArguments;
        if (!options.isEmpty()) {
            QFile file(dir.filePath("options.json"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // QByteArray::replace changes options in place, so the file receives the expanded
            // text.
            file.write(options.replace("$DIR", dir.path().toUtf8()));
            arguments << "--options" << file.fileName();
        }
        // Declared before running, so the Host started with this clock is destroyed first.
        backend::VirtualClock clock;
        std::unique_ptr<backend::Host> running;
        const QString data = dir.filePath("data");
        // The three file rows share this step: the words file for "empty words", the data path
        // itself for "data file" (after deleting the directory just made), and data/outbox for
        // "outbox file".
        if (setup == "empty words" || setup == "data file" || setup == "outbox file") {
            QVERIFY(QDir().mkpath(data));
            QFile file(setup == "empty words" ? dir.filePath("words")
                       : setup == "data file" ? data
                                              : data + "/outbox");
            if (setup == "data file")
                QVERIFY(QDir(data).removeRecursively());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("Capital\nnot-a-word\n");
        } else if (setup == "store only") {
            QVERIFY(QDir().mkpath(data + "/store"));
            // Opening the file for writing creates an empty CURRENT.
            QFile(data + "/store/CURRENT").open(QIODevice::WriteOnly);
        } else if (setup == "running") {
            backend::HostOptions host;
            host.dataDir = data.toStdString();
            host.schedule = false;
            std::string error;
            running = backend::Host::start(host, clock, &error);
            QVERIFY2(running, error.c_str());
        }
        // runLexaro returns exit code -1 after a timeout or crash, so this comparison fails in
        // those cases.
        const Run run = runLexaro(arguments, dir.path());
        QCOMPARE(run.exitCode, 2);
        // SkipEmptyParts drops the empty piece after the trailing newline, so a single message
        // counts as one line.
        const QStringList lines = run.standardError.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1);
        // Every message starts with the program prefix and must contain the path or key named in
        // the row.
        QVERIFY2(lines[0].startsWith("lexaro: ") && lines[0].contains(reason), qPrintable(lines[0]));
    }

    // The repair command keeps a copy, repairs, and the host then starts on the repaired data.
    void repairCommand() {
        QTemporaryDir dir;
        const QString data = dir.filePath("data");
        std::string uid, error;
        backend::VirtualClock clock;
        backend::HostOptions host;
        host.dataDir = data.toStdString();
        host.schedule = false;
        host.scrypt = backend::ScryptCost{1024, 8, 1};
        {
            // This Host lives only inside the block, so it has released the data directory before
            // the damage and the restarts below.
            auto first = backend::Host::start(host, clock, &error);
            QVERIFY2(first, error.c_str());
            // The anonymous account gives the store a users/<uid> document to look for after the
            // repair.
            uid = first->accounts().createAnonymous().account->uid;
        }
        // Removing CURRENT damages the store, and the next start must fail.
        QVERIFY(QFile::remove(data + "/store/CURRENT"));
        QVERIFY(!backend::Host::start(host, clock, &error));

        QFile options(dir.filePath("options.json"));
        QVERIFY(options.open(QIODevice::WriteOnly));
        options.write("{\"dataDir\": \"" + data.toUtf8() + "\"}");
        options.close();
        const Run run = runLexaro({"--repair-store", "--options", options.fileName()}, dir.path());
        QCOMPARE(run.exitCode, 0);
        // The repair must report the damaged- copy it kept inside the data directory, plus a line
        // for store/.
        QVERIFY2(run.standardOutput.contains("Kept a copy of the damaged files in " + data + "/damaged-"),
                 qPrintable(run.standardOutput));
        QVERIFY2(run.standardOutput.contains("store/: "), qPrintable(run.standardOutput));
        auto repaired = backend::Host::start(host, clock, &error);
        QVERIFY2(repaired, error.c_str());
        // The document written before the damage must survive the repair.
        QVERIFY(repaired->store().get("users/" + uid));
    }

private:
    // exitCode stays -1 when the child did not finish normally.
    struct Run {
        int exitCode = -1;
        QString standardOutput, standardError;
    };
    // Runs the executable at LEXARO_EXECUTABLE with Qt's offscreen platform, and with the XDG data
    // and runtime directories inside home, so the child needs no display and keeps its files under
    // the test's directory.
    static Run runLexaro(const QStringList& arguments, const QString& home) {
        QProcess lexaro;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_DATA_HOME", home + "/xdg");
        env.insert("XDG_RUNTIME_DIR", home);
        lexaro.setProcessEnvironment(env);
        lexaro.start(LEXARO_EXECUTABLE, arguments);
        // Waits up to 60 seconds. On a timeout or an abnormal exit the child is killed and reaped,
        // and a default Run with exit code -1 is returned.
        if (!lexaro.waitForFinished(60'000) || lexaro.exitStatus() != QProcess::NormalExit) {
            lexaro.kill();
            lexaro.waitForFinished();
            return {};
        }
        return {lexaro.exitCode(), QString::fromUtf8(lexaro.readAllStandardOutput()),
                QString::fromUtf8(lexaro.readAllStandardError())};
    }
};

LEXARO_TEST_MAIN(TestAppServices)
#include "tst_appservices.moc"
