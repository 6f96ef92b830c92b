#include "platform/AppServices.h"
#include "platform/AuthService.h"
#include "platform/CallableFunctions.h"
#include "platform/Dates.h"
#include "platform/DocumentStore.h"
#include "platform/Preferences.h"
#include "platform/Services.h"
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
        options->scrypt = backend::ScryptCost{1024, 8, 1};
        platform::Preferences preferences(true);
        platform::AppServices::Overrides overrides;
        overrides.inMemory = true;
        overrides.schedule = false;
        overrides.preferences = &preferences;
        auto app = platform::AppServices::start(*options, &error, overrides);
        QVERIFY2(app, qPrintable(error));
        app->install();
        platform::Services& s = platform::services();
        QVERIFY(s.store && s.functions && s.auth && s.scheduler && s.preferences && s.geoIp && s.shareSheet &&
                s.constants);

        bool signedIn = false;
        s.auth->signInAnonymously([&](const auto& user, const auto& e) { signedIn = user && !e; });
        QTRY_VERIFY(signedIn);
        const QString uid = s.auth->currentUser()->uid;

        // The new player's record, written by the host, reaches the app's listener.
        std::optional<platform::DocumentSnapshot> player;
        auto reg = s.store->addDocumentListener("users/" + uid, [&](const auto& snapshot, const auto&) {
            if (snapshot.exists)
                player = snapshot;
        });
        QTRY_VERIFY(player);
        QCOMPARE(docs::textOr(player->data, "country"), std::string("Pending"));
        reg.remove();

        std::optional<QDateTime> serverTime;
        s.functions->callable("getTime").call(
            docs::Map{{"text", "hi"}}, [&](const docs::Value& data, const auto& e) {
                if (!e && data.map())
                    serverTime =
                        platform::parseIso8601(QString::fromStdString(docs::textOr(*data.map(), "time3")));
            });
        QTRY_VERIFY(serverTime);
        QVERIFY(qAbs(serverTime->secsTo(QDateTime::currentDateTimeUtc())) < 60);

        app.reset();
        QVERIFY(!platform::services().store && !platform::services().auth);
    }

    void executableRefusesBadOptions_data() {
        QTest::addColumn<QByteArray>("options"); // empty: no --options
        QTest::addColumn<QStringList>("extraArguments");
        QTest::addColumn<QString>("reason");
        QTest::newRow("malformed file") << QByteArray("{\"dataDir\": ") << QStringList{} << "offset";
        QTest::newRow("missing word list")
            << QByteArray("{\"wordListPath\": \"/nonexistent/words\"}") << QStringList{} << "word list";
        QTest::newRow("unknown argument") << QByteArray() << QStringList{"--frobnicate"} << "frobnicate";
    }
    void executableRefusesBadOptions() {
        QFETCH(QByteArray, options);
        QFETCH(QStringList, extraArguments);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QStringList arguments = extraArguments;
        if (!options.isEmpty()) {
            QFile file(dir.filePath("options.json"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(options);
            arguments << "--options" << file.fileName();
        }
        QProcess lexaro;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.insert("XDG_RUNTIME_DIR", dir.path());
        lexaro.setProcessEnvironment(env);
        lexaro.start(LEXARO_EXECUTABLE, arguments);
        QVERIFY(lexaro.waitForFinished(60'000));
        QCOMPARE(lexaro.exitStatus(), QProcess::NormalExit);
        QCOMPARE(lexaro.exitCode(), 2);
        const QStringList lines =
            QString::fromUtf8(lexaro.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith("lexaro: ") && lines[0].contains(reason), qPrintable(lines[0]));
    }
};

LEXARO_TEST_MAIN(TestAppServices)
#include "tst_appservices.moc"
