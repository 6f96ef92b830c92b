// The host's log as an operator reads it: mails the command fails to send.

#include "net/server/MailRelay.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <mutex>

using namespace std::chrono_literals;

namespace {

// The lines a log was given, with the time of the clock then.
struct Lines {
    std::mutex mutex;
    std::vector<std::pair<backend::TimePoint, std::string>> lines;

    backend::LogSink sink(const backend::Clock& clock) {
        return [this, &clock](backend::LogTopic topic, backend::LogLevel, const std::string& line) {
            std::lock_guard lock(mutex);
            lines.emplace_back(clock.now(), std::string(backend::logTopicName(topic)) + " " + line);
        };
    }
    std::vector<std::pair<backend::TimePoint, std::string>> all() {
        std::lock_guard lock(mutex);
        return lines;
    }
    // The lines matching `pattern`, with their captures.
    std::vector<QRegularExpressionMatch> matching(const QString& pattern) {
        const QRegularExpression expression(pattern);
        std::vector<QRegularExpressionMatch> found;
        for (const auto& [time, line] : all())
            if (auto match = expression.match(QString::fromStdString(line)); match.hasMatch())
                found.push_back(match);
        return found;
    }
};

} // namespace

class TestHostLog : public QObject {
    Q_OBJECT

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("outbox")));
    }

    // A mail the command keeps failing is tried again after 10 s, then after a pause that doubles
    // up to 15 minutes; the failures are summed at most once a minute, none left out. Once the
    // command works, the waiting mails go and the log says so.
    void failingMailBacksOffAndIsSummed() {
        writeMail(QStringLiteral("1.txt"), "ann@example.org");
        writeMail(QStringLiteral("2.txt"), "bob@example.org");
        writeMail(QStringLiteral("3.part"), "unfinished@example.org");
        const QString command = QStringLiteral("if test -e ok; then cat >/dev/null; echo \"$1\" >>sent.log; "
                                               "else echo \"$1\" >>tries.log; exit 3; fi")
                                    .prepend(QStringLiteral("cd '%1' && ").arg(dir_->path()));
        backend::VirtualClock clock;
        Lines log;
        const backend::Log hostLog(log.sink(clock));
        auto relay =
            std::make_unique<net::MailRelay>(outbox().toStdString(), command.toStdString(), hostLog, &clock);
        // Seconds to move on, and the tries of both mails so far: pauses of 10, 20, 40 ... 640,
        // then 900 s each.
        const std::vector<std::pair<int, int>> steps = {{0, 2},    {9, 2},   {1, 4},    {19, 4},   {1, 6},
                                                        {40, 8},   {80, 10}, {160, 12}, {320, 14}, {640, 16},
                                                        {899, 16}, {1, 18},  {900, 20}};
        for (const auto& [seconds, tries] : steps) {
            clock.advance(std::chrono::seconds(seconds));
            relay->deliverPending();
            QCOMPARE(lineCount(QStringLiteral("tries.log")), tries);
        }
        QCOMPARE(QDir(outbox()).entryList(QDir::Files).size(), 3);

        QFile ok(dir_->filePath(QStringLiteral("ok")));
        QVERIFY(ok.open(QIODevice::WriteOnly));
        ok.close();
        clock.advance(900s);
        relay->deliverPending();
        relay.reset();
        QCOMPARE(lineCount(QStringLiteral("sent.log")), 2);
        QCOMPARE(QDir(outbox()).entryList(QDir::Files), QStringList{"3.part"});
        QCOMPARE(QDir(outbox() + "/sent").entryList(QDir::Files), (QStringList{"1.txt", "2.txt"}));

        int failures = 0;
        std::optional<backend::TimePoint> previous;
        const QRegularExpression failed(
            QStringLiteral("^mail the mail command failed (\\d+) times? \\(the latest: exit "
                           "code 3\\), [0-2] mails? waiting"));
        for (const auto& [time, line] : log.all()) {
            const auto match = failed.match(QString::fromStdString(line));
            if (!match.hasMatch())
                continue;
            QVERIFY2(!previous || time - *previous >= 1min, line.c_str());
            previous = time;
            failures += match.captured(1).toInt();
        }
        QCOMPARE(failures, 20);
        QCOMPARE(log.matching(QStringLiteral("^mail the mail command works again: 2 mails sent$")).size(),
                 size_t(1));
        QCOMPARE(log.all().size(), log.matching(QStringLiteral("^mail the mail command")).size());
    }

    void recipientIsOneArgument_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("plain") << "ann@example.org";
        QTest::newRow("shell characters") << "a$(touch${IFS}pwned)`id`;'\"|*@example.org";
        QTest::newRow("a leading dash") << "-oQ/tmp@example.org";
        QTest::newRow("a comma") << "root,ann@example.org";
    }

    // The command gets the message's one recipient as "$1", byte for byte: nothing in an address
    // reaches the shell as code.
    void recipientIsOneArgument() {
        QFETCH(QString, address);
        writeMail(QStringLiteral("1.txt"), address.toStdString());
        const QString command =
            QStringLiteral("cd '%1' && cat >/dev/null && printf '%s|%s\\n' \"$#\" \"$1\" >got.log")
                .arg(dir_->path());
        backend::VirtualClock clock;
        const backend::Log quiet([](backend::LogTopic, backend::LogLevel, const std::string&) {});
        net::MailRelay(outbox().toStdString(), command.toStdString(), quiet, &clock).deliverPending();
        QFile got(dir_->filePath(QStringLiteral("got.log")));
        QVERIFY(got.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(got.readAll()), "1|" + address + "\n");
        QVERIFY(!QFile::exists(dir_->filePath(QStringLiteral("pwned"))));
    }

private:
    QString outbox() const { return dir_->filePath(QStringLiteral("outbox")); }

    void writeMail(const QString& name, const std::string& to) {
        QFile file(QDir(outbox()).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString("To: " + to + "\nSubject: Reset your password\n\nA link.\n"));
    }

    int lineCount(const QString& name) const {
        QFile file(dir_->filePath(name));
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    }

    std::unique_ptr<QTemporaryDir> dir_;
};

QTEST_GUILESS_MAIN(TestHostLog)
#include "tst_hostlog.moc"
