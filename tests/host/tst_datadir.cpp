/*
 * Checks how the host treats its data directory. Damaged store or auth data must stop the start
 * with a one-line error that leaves every file untouched. The repair call must move the damaged
 * data into a kept copy, after which the next start recovers it. A second host on the same
 * directory must be refused until the first is released. The files and folders the host makes must
 * be open to their owner only. Each case builds the directory through a real host and closes that
 * host before it damages or inspects the files.
 */
#include "backend/DataDirectory.h"
#include "backend/Host.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <filesystem>
#include <map>

using namespace backend;
namespace fs = std::filesystem;

namespace {

// Root of the word list and WordNet data the tests read, given by the build as a string macro.
const std::string kData = LEXARO_HOST_TEST_DATA;

// Every start in a test gets the same options, differing only in dataDir, so a restart reopens the
// same directory with the same word data, cost settings and seed.
HostOptions testOptions(const std::string& dataDir) {
    HostOptions o;
    o.dataDir = dataDir;
    o.wordListPath = kData + "/words.txt";
    o.wordNetDir = kData + "/wordnet";
    o.scrypt = ScryptCost{1u << 4, 8, 1};
    o.schedule = false;
    o.seed = 11;
    return o;
}

// Content and permissions of one path; the defaulted == lets two whole snapshots be compared with
// a single map comparison.
struct FileState {
    QByteArray bytes;
    QFile::Permissions mode;
    bool operator==(const FileState&) const = default;
};

// Every file and folder under `dir` with its content and mode.
std::map<QString, FileState> snapshot(const QString& dir) {
    // Keyed by path, so the snapshot shows added, removed or renamed entries as well as changed
    // ones.
    std::map<QString, FileState> all;
    // Hidden entries are included so dot files count, and folders are listed too, so a folder's
    // mode change shows even though it has no bytes.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        FileState s{{}, f.permissions()};
        // Folders, and files that cannot be opened, keep empty bytes and are compared by mode
        // alone.
        if (it.fileInfo().isFile() && f.open(QIODevice::ReadOnly))
            s.bytes = f.readAll();
        // Paths are made relative to `dir`, so snapshots taken under different roots, such as auth
        // and a kept copy's auth, can be compared.
        all[QDir(dir).relativeFilePath(path)] = s;
    }
    return all;
}

// The largest file of `db` whose name ends in `suffix`.
QString largest(const QString& db, const QString& suffix) {
    QString best;
    // Starting at -1 lets even an empty matching file win; with no match the result is an empty
    // string.
    qint64 size = -1;
    for (const QFileInfo& f : QDir(db).entryInfoList(QDir::Files)) {
        if (f.fileName().endsWith(suffix) && f.size() > size) {
            best = f.filePath();
            size = f.size();
        }
    }
    return best;
}

// A data directory left by a host that made a game and a player, then closed.
std::string populate(const QString& dir, std::string* uid) {
    // Returns the start error, or an empty string once the account exists. The host is released on
    // return, so the caller sees the directory as a closed host left it.
    VirtualClock clock;
    std::string error;
    auto host = Host::start(testOptions(dir.toStdString()), clock, &error);
    if (!host)
        return error;
    host->runDue();
    *uid = host->accounts().createAnonymous().account->uid;
    return {};
}

// Keeps the permission bits plus the setuid, setgid and sticky bits; -1 when stat fails, so a
// missing path never matches 0700 or 0600.
int modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

class TestDataDirectory : public QObject {
    Q_OBJECT
private slots:
    void damagedDataRefused_data();
    void damagedDataRefused();
    void repairKeepsACopyAndRecovers();
    void secondCopyRefused();
    void createdFilesAreOwnerOnly();
};

void TestDataDirectory::damagedDataRefused_data() {
    // Each damage reads "verb path", with the path taken relative to the data directory; reason is
    // a piece of text the error must contain.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reason");
    QTest::newRow("store without CURRENT") << "remove store/CURRENT"
                                           << "store/CURRENT is missing";
    QTest::newRow("auth without CURRENT") << "remove auth/CURRENT"
                                          << "auth/CURRENT is missing";
    // For the log rows the reason only names the damaged subdirectory, since the wording of the
    // error depends on where the log breaks.
    QTest::newRow("store log truncated") << "truncate store"
                                         << "store/";
    QTest::newRow("auth log truncated") << "truncate auth"
                                        << "auth/";
    QTest::newRow("auth log emptied") << "empty auth"
                                      << "auth/";
    QTest::newRow("store log garbled") << "garble store"
                                       << "store/";
    QTest::newRow("auth log garbled") << "garble auth"
                                      << "auth/";
    QTest::newRow("a file in place of store") << "file store"
                                              << "store is not a directory";
    QTest::newRow("store without auth") << "remove auth"
                                        << "auth/ is missing";
    QTest::newRow("auth without store") << "remove store"
                                        << "store/ is missing";
}

void TestDataDirectory::damagedDataRefused() {
    QFETCH(QString, damage);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    std::string uid;
    QCOMPARE(populate(dir.path(), &uid), std::string());

    // words[0] chooses the kind of damage and words[1] the entry it applies to.
    const QStringList words = damage.split(' ');
    const QString target = dir.filePath(words[1]);
    if (words[0] == "remove") {
        // A directory is removed with all its content; a plain file is removed on its own.
        QVERIFY(QFileInfo(target).isDir() ? QDir(target).removeRecursively() : QFile::remove(target));
    } else if (words[0] == "file") {
        // Replaces the directory with an empty regular file of the same name.
        QVERIFY(QDir(target).removeRecursively());
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else {
        // The other verbs damage the largest .log file inside the target directory.
        QFile log(largest(target, ".log"));
        // The log must be larger than 64 bytes, so that halving it or writing at its middle lands
        // inside written data. With no matching log the file name is empty and this check fails,
        // showing that name.
        QVERIFY2(log.size() > 64, qPrintable(log.fileName()));
        QVERIFY(log.open(QIODevice::ReadWrite));
        if (words[0] == "truncate") {
            // For example, a 200-byte log keeps only its first 100 bytes.
            QVERIFY(log.resize(log.size() / 2));
        } else if (words[0] == "empty") {
            QVERIFY(log.resize(0));
        } else {
            QVERIFY(log.seek(log.size() / 2));
            // In a 200-byte log, bytes 100 to 115 become 'x' while the length stays the same.
            log.write(QByteArray(16, 'x'));
        }
    }

    // Taken after the damage, so the refused start can later be shown to leave every path, byte
    // and mode as the damage left them.
    const auto before = snapshot(dir.path());
    VirtualClock clock;
    std::string error;
    auto host = Host::start(testOptions(dir.path().toStdString()), clock, &error);
    QVERIFY(!host);
    // The error must name the directory and the reason, point to the --repair-store option, and
    // fit on one line.
    QVERIFY2(error.find(dir.path().toStdString()) != std::string::npos, error.c_str());
    QVERIFY2(error.find(reason.toStdString()) != std::string::npos, error.c_str());
    QVERIFY2(error.find("--repair-store") != std::string::npos, error.c_str());
    QVERIFY2(error.find('\n') == std::string::npos, error.c_str());
    QVERIFY(snapshot(dir.path()) == before);
}

void TestDataDirectory::repairKeepsACopyAndRecovers() {
    QTemporaryDir dir;
    std::string uid;
    QCOMPARE(populate(dir.path(), &uid), std::string());
    // Removing CURRENT damages auth only; the store stays intact.
    QVERIFY(QFile::remove(dir.filePath("auth/CURRENT")));
    // Taken relative to auth, so it compares directly with the auth folder inside the kept copy.
    const auto damaged = snapshot(dir.filePath("auth"));

    std::string error;
    const auto report = repairDataDirectory(dir.path().toStdString(), &error);
    QVERIFY2(report, error.c_str());
    // The repair must keep exactly one damaged-* folder beside the data.
    const QStringList kept = QDir(dir.path()).entryList({"damaged-*"}, QDir::Dirs);
    QCOMPARE(kept.size(), 1);
    QVERIFY2(report->find(dir.filePath(kept[0]).toStdString()) != std::string::npos, report->c_str());
    QVERIFY2(report->find("auth/: ") != std::string::npos, report->c_str());
    // The kept auth holds the damaged files unchanged in path, content and mode.
    QVERIFY(snapshot(dir.filePath(kept[0] + "/auth")) == damaged);
    QCOMPARE(modeOf(dir.filePath(kept[0])), 0700);

    VirtualClock clock;
    auto host = Host::start(testOptions(dir.path().toStdString()), clock, &error);
    QVERIFY2(host, error.c_str());
    // Both the account made before the damage and its users document survive the repair.
    QVERIFY(host->accounts().account(uid));
    QVERIFY(host->store().get("users/" + uid));
}

void TestDataDirectory::secondCopyRefused() {
    QTemporaryDir dir;
    VirtualClock clock;
    std::string error;
    // The first host keeps hold of the directory for as long as it lives.
    auto first = Host::start(testOptions(dir.path().toStdString()), clock, &error);
    QVERIFY2(first, error.c_str());
    QVERIFY(!Host::start(testOptions(dir.path().toStdString()), clock, &error));
    QVERIFY2(error.find("another copy of Lexaro is running") != std::string::npos, error.c_str());
    // Repair is refused under the same hold and sets the same message in error.
    QVERIFY(!repairDataDirectory(dir.path().toStdString(), &error));
    QVERIFY2(error.find("another copy of Lexaro is running") != std::string::npos, error.c_str());
    // Releasing the first host ends the hold, so a new start succeeds.
    first.reset();
    QVERIFY2(Host::start(testOptions(dir.path().toStdString()), clock, &error), error.c_str());
}

void TestDataDirectory::createdFilesAreOwnerOnly() {
    QTemporaryDir parent;
    // The user's own directory, with a file of theirs: both keep their modes.
    const QString chosen = parent.filePath("chosen");
    QVERIFY(QDir().mkpath(chosen));
    // 0x7755 is Qt's flag form of 0755: the owner has full access, while group and others can read
    // and enter.
    QVERIFY(QFile::setPermissions(chosen, QFile::Permissions(0x7755)));
    QFile theirs(chosen + "/notes.txt");
    QVERIFY(theirs.open(QIODevice::WriteOnly));
    theirs.close();
    // Read after the setup, so the final checks show the host changed neither the chosen folder
    // nor the user's file.
    const int chosenMode = modeOf(chosen), theirMode = modeOf(theirs.fileName());
    // Three levels that do not exist yet, so the host must create each of them.
    const QString created = parent.filePath("made/by/lexaro");

    for (const QString& dataDir : {chosen, created}) {
        VirtualClock clock;
        std::string error;
        auto host = Host::start(testOptions(dataDir.toStdString()), clock, &error);
        QVERIFY2(host, error.c_str());
        // Running due work and making an account puts files into store, auth and outbox, so the
        // mode checks have something to look at.
        host->runDue();
        QVERIFY(host->accounts().createAnonymous().ok());
        // A looser mode set meanwhile is tightened again at the next start.
        host.reset();
        // Loosens store to 0755 between two starts.
        QVERIFY(QFile::setPermissions(dataDir + "/store", QFile::Permissions(0x7755)));
        host = Host::start(testOptions(dataDir.toStdString()), clock, &error);
        QVERIFY2(host, error.c_str());
        host.reset();

        // Each subdirectory must exist, because a missing one reads as -1 and fails the first
        // comparison.
        for (const QString& sub : {"store", "auth", "outbox"}) {
            QDirIterator it(dataDir + "/" + sub, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            QCOMPARE(modeOf(dataDir + "/" + sub), 0700);
            while (it.hasNext()) {
                const QString path = it.next();
                // Every folder under them must be 0700 and every file 0600.
                QCOMPARE(modeOf(path), it.fileInfo().isDir() ? 0700 : 0600);
            }
        }
    }
    QCOMPARE(modeOf(chosen), chosenMode);
    QCOMPARE(modeOf(theirs.fileName()), theirMode);
    // Each folder the host made on the way to its data directory is also owner-only.
    for (const QString& made : {parent.filePath("made"), parent.filePath("made/by"), created})
        QCOMPARE(modeOf(made), 0700);
}

QTEST_APPLESS_MAIN(TestDataDirectory)
#include "tst_datadir.moc"
