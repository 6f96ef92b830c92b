/*
 * Checks the host's start-up checks on its data directory, and the repair that keeps a damaged
 * copy and rebuilds the databases. The helpers fill a directory in one of several ways: closed
 * cleanly, copied while the host runs as a kill would leave it, after a player's words were
 * answered, or closed twice so that tables exist. Damage is then applied as a small command of a
 * verb, a target and sometimes a number. A refused start must give one line naming the path, the
 * reason and the repair option, and must leave every file's bytes and mode as they were. Further
 * tests cover the repair report and its copy, unfinished backups, a second running copy, and
 * owner-only modes.
 */
#include "backend/Backup.h"
#include "backend/DataDirectory.h"
#include "backend/Host.h"
#include "backend/store/Leveldb.h"
#include "tests/backend/host/HostFixture.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <filesystem>
#include <map>

using namespace backend;
namespace fs = std::filesystem;

namespace {

using hostfixture::testOptions;

// One entry's content and permission bits; the defaulted equality lets two snapshots be compared
// whole.
struct FileState {
    QByteArray bytes;
    QFile::Permissions mode;
    bool operator==(const FileState&) const = default;
};

// Every file and folder under `dir` with its content and mode.
std::map<QString, FileState> snapshot(const QString& dir) {
    // Keys are paths relative to `dir`, so a snapshot taken before can be compared with one taken
    // after. Folders are kept with their mode only, and a file that cannot be opened keeps empty
    // bytes.
    std::map<QString, FileState> all;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        FileState s{{}, f.permissions()};
        if (it.fileInfo().isFile() && f.open(QIODevice::ReadOnly))
            s.bytes = f.readAll();
        all[QDir(dir).relativeFilePath(path)] = s;
    }
    return all;
}

// The largest file of `db` whose name ends in `suffix`.
QString largest(const QString& db, const QString& suffix) {
    // The size starts at -1 so that even an empty file can be chosen; with no match the result is
    // an empty path, and the caller's open then fails its check.
    QString best;
    qint64 size = -1;
    for (const QFileInfo& f : QDir(db).entryInfoList(QDir::Files)) {
        if (f.fileName().endsWith(suffix) && f.size() > size) {
            best = f.filePath();
            size = f.size();
        }
    }
    return best;
}

// The bytes of `log` up to its last record: a log still open when the host was killed goes on with
// the zeros of the room made ahead of its next records.
qint64 recordsEnd(QFile& log) {
    // Reads from the current position, so it expects a file just opened. Trailing zero bytes are
    // dropped: a 100-byte log whose last 30 bytes are zero gives 70. The position is left at the
    // end, so callers resize or seek afterwards.
    const QByteArray bytes = log.readAll();
    qint64 end = bytes.size();
    while (end > 0 && bytes[end - 1] == '\0')
        --end;
    return end;
}

// A data directory left by a host that made a game and a player, then closed.
std::string populate(const QString& dir, std::string* uid) {
    // Success returns an empty string; the host closes when the pointer goes out of scope at the
    // return.
    VirtualClock clock;
    std::string error;
    auto host = Host::start(testOptions(dir.toStdString()), clock, &error);
    if (!host)
        return error;
    // Runs the work that is due at the clock's current time, before the player is created.
    host->runDue();
    *uid = host->accounts().createAnonymous().account->uid;
    return {};
}

// A data directory as a host killed while running leaves it: a copy taken while the host runs, after
// an account and a document written and acknowledged as durable.
std::string populateKilled(const QString& dir, std::string* uid, bool unsyncedLast = false) {
    // The host runs in its own temporary folder while its files are copied, so the copy looks like
    // a directory whose host was killed. Callers pass a folder not yet made, so the copy holds
    // nothing else.
    QTemporaryDir running;
    VirtualClock clock;
    std::string error;
    auto host = Host::start(testOptions(running.path().toStdString()), clock, &error);
    if (!host)
        return error;
    host->runDue();
    *uid = host->accounts().createAnonymous().account->uid;
    if (Status s = host->store().set("announcements/kept", docs::Map{{"active", true}}); !s.ok())
        return s.error;
    std::error_code ec;
    fs::copy(running.path().toStdString(), dir.toStdString(), fs::copy_options::recursive, ec);
    // Without the unsynced write the copy is finished, and the copy's error, if any, is returned.
    if (ec || !unsyncedLast)
        return ec ? ec.message() : std::string();
    // A write in flight at the kill: in the store's log, not yet acknowledged.
    (void)host->store().set("announcements/unsynced", docs::Map{{"active", false}});
    for (const auto& file : fs::directory_iterator(running.path().toStdString() + "/store", ec))
        if (file.path().extension() == ".log")
            fs::copy_file(file.path(), dir.toStdString() + "/store/" + file.path().filename().string(),
                          fs::copy_options::overwrite_existing, ec);
    return ec ? ec.message() : std::string();
}

// A new player in the running game submits every word of the small list; true when some were
// stored (those on the board).
bool playEveryWord(Host& host, std::string* uid) {
    // Running what is due first gives the new player a running game to submit words to.
    host.runDue();
    *uid = host.accounts().createAnonymous().account->uid;
    QFile list(QString::fromStdString(hostfixture::kData + "/words.txt"));
    if (!list.open(QIODevice::ReadOnly))
        return false;
    int stored = 0;
    while (!list.atEnd()) {
        // Each line of the list, trimmed, is sent as one word submission through the host's
        // function call path, as a client would send it.
        const CallResult r =
            host.functions().call("submitWordThree", CallContext{*uid},
                                  docs::Value(docs::Map{{"purpose", "wordsubmissionupdated"},
                                                        {"word", list.readLine().trimmed().toStdString()}}));
        if (r.error)
            return false;
        // A word counts as stored when the returned map holds a `totalvalue` above zero.
        stored += docs::integerOr(*r.data.map(), "totalvalue") > 0 ? 1 : 0;
    }
    return stored > 0;
}

// A data directory after a player's words were answered: as a host killed while running leaves
// it (a copy taken while it runs), or after a clean stop with the closing records removed, as
// nothing but the records of acknowledged writes then vouches for the logs.
std::string populateWords(const QString& dir, std::string* uid, bool killed) {
    // When killed, the host runs in a temporary folder and `dir` receives a copy; otherwise the
    // host works in `dir` itself and is closed cleanly.
    QTemporaryDir running;
    const QString path = killed ? running.path() : dir;
    VirtualClock clock;
    std::string error;
    auto host = Host::start(testOptions(path.toStdString()), clock, &error);
    if (!host)
        return error;
    if (!playEveryWord(*host, uid))
        return "no word was stored";
    std::error_code ec;
    if (killed) {
        fs::copy(path.toStdString(), dir.toStdString(), fs::copy_options::recursive, ec);
        return ec ? ec.message() : std::string();
    }
    // Closing first lets the host write its closing records, which are then removed from both
    // databases, so the logs are vouched for only by the records of acknowledged writes.
    host.reset();
    for (const char* db : {"store", "auth"})
        fs::remove(fs::path(dir.toStdString()) / db / "lexaro-closed", ec);
    return ec ? ec.message() : std::string();
}

// A data directory whose databases hold tables, not only logs: closed twice.
std::string populateTables(const QString& dir, std::string* uid) {
    // The first close leaves logs only; starting and closing again makes the databases hold tables
    // too.
    if (std::string error = populate(dir, uid); !error.empty())
        return error;
    VirtualClock clock;
    std::string error;
    // The second host is a temporary, destroyed at the end of this expression, which gives the
    // second close.
    return Host::start(testOptions(dir.toStdString()), clock, &error) ? std::string() : error;
}

// Stores `bytes` under `key` in the database at `db` behind the host's back, as a host killed
// afterwards would leave it (no closing record).
bool putRecord(const QString& db, const std::string& key, const std::string& bytes) {
    std::string error;
    // Opens the database directly, without the host, so nothing checks or records the write.
    auto raw = openLeveldb(db.toStdString(), &error);
    if (!raw || !raw->Put(leveldb::WriteOptions(), key, bytes).ok())
        return false;
    // The database must be closed before the marker is removed; the result is false unless a clean
    // close had left a marker to remove.
    raw.reset();
    return QFile::remove(db + "/lexaro-closed");
}

int modeOf(const QString& path) {
    struct stat st {};
    // Keeps the permission, setuid, setgid and sticky bits, so 0700 means exactly owner-only; -1
    // when the path cannot be stat'ed.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

class TestDataDirectory : public QObject {
    Q_OBJECT
private slots:
    void damagedDataRefused_data();
    void damagedDataRefused();
    void repairKeepsACopyAndRecovers();
    void tornLastRecordAfterAKillStarts();
    void killedLogsRoomAheadStarts();
    void missingRecordAcceptedWhenAsked();
    void unfinishedBackupRefused();
    void repairDropsUnreadableRecords_data();
    void repairDropsUnreadableRecords();
    void repairKeepsPlayersWithoutAccount();
    void repairCountsDocuments();
    void repairRefusals_data();
    void repairRefusals();
    void secondCopyRefused();
    void createdFilesAreOwnerOnly();
};

// `stop` picks how the directory is filled, `damage` is a verb followed by a target under the data
// directory and sometimes a number, and `reason` must appear in the refusal.
void TestDataDirectory::damagedDataRefused_data() {
    QTest::addColumn<QString>("stop");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reason");
    QTest::newRow("store without CURRENT") << "clean"
                                           << "remove store/CURRENT"
                                           << "store/CURRENT is missing";
    QTest::newRow("auth without CURRENT") << "clean"
                                          << "remove auth/CURRENT"
                                          << "auth/CURRENT is missing";
    QTest::newRow("store log truncated") << "clean"
                                         << "truncate store"
                                         << "store/";
    QTest::newRow("auth log truncated") << "clean"
                                        << "truncate auth"
                                        << "auth/";
    QTest::newRow("auth log emptied") << "clean"
                                      << "empty auth"
                                      << "auth/";
    QTest::newRow("store log garbled") << "clean"
                                       << "garble store"
                                       << "store/";
    QTest::newRow("auth log garbled") << "clean"
                                      << "garble auth"
                                      << "auth/";
    QTest::newRow("a file in place of store") << "clean"
                                              << "file store"
                                              << "store is not a directory";
    QTest::newRow("store without auth") << "clean"
                                        << "remove auth"
                                        << "auth/ is missing";
    QTest::newRow("auth without store") << "clean"
                                        << "remove store"
                                        << "store/ is missing";
    // Same size, so only reading the tables finds it.
    for (const char* db : {"store", "auth"}) {
        // Offsets 40 and 100 both lie inside the table, since the test requires more than 200
        // bytes; 16 bytes are overwritten in place, so the size stays the same.
        for (int offset : {40, 100})
            QTest::addRow("%s table garbled in place at %d", db, offset)
                << "tables" << QString("garble-table %1 %2").arg(db).arg(offset) << QString("%1/ ").arg(db);
    }
    QTest::newRow("account record that does not decode") << "clean"
                                                         << "undecodable auth"
                                                         << "auth/ unreadable record \"account/bad\"";
    // Every commit of the store is acknowledged: the seeds, the game, the player and the document.
    QTest::newRow("store log cut after a kill") << "killed"
                                                << "truncate store"
                                                << "store/ acknowledged writes 2 to 4 are missing";
    QTest::newRow("store log emptied after a kill") << "killed"
                                                    << "empty store"
                                                    << "store/ acknowledged writes 1 to 4 are missing";
    QTest::newRow("auth log emptied after a kill") << "killed"
                                                   << "empty auth"
                                                   << "auth/ acknowledged writes 1 to 1 are missing";
    // Answered words are synced: a log that lost some is refused, however little it lost.
    for (const char* stop : {"words killed", "words unrecorded"}) {
        // Both word-filled directories are refused even when a single byte is cut, because their
        // last records were acknowledged.
        QTest::addRow("%s: store log cut to half", stop) << stop << "truncate store"
                                                         << "store/ acknowledged writes ";
        for (const char* bytes : {"200", "1"})
            QTest::addRow("%s: store log cut by %s bytes", stop, bytes)
                << stop << QString("cut store %1").arg(bytes) << "store/ acknowledged writes ";
    }
    QTest::newRow("store record of acknowledged writes removed")
        << "words killed"
        << "remove store/lexaro-synced"
        << "store/lexaro-synced is missing while the database holds ";
    QTest::newRow("auth record of acknowledged writes removed")
        << "clean"
        << "remove auth/lexaro-synced"
        << "auth/lexaro-synced is missing while the database holds ";
    QTest::newRow("store record of acknowledged writes emptied") << "words unrecorded"
                                                                 << "empty-file store/lexaro-synced"
                                                                 << "store/lexaro-synced is missing";
}

// `stop` is matched both as a whole and by prefix, so "words killed" fills the directory by the
// words path rather than the kill path.
void TestDataDirectory::damagedDataRefused() {
    QFETCH(QString, stop);
    QFETCH(QString, damage);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    std::string uid;
    // Both kill variants copy into a fresh subfolder, so the copy does not land in the existing
    // temporary folder.
    const QString path = stop.endsWith("killed") ? dir.filePath("data") : dir.path();
    QCOMPARE(stop == "killed"            ? populateKilled(path, &uid)
             : stop == "tables"          ? populateTables(path, &uid)
             : stop.startsWith("words ") ? populateWords(path, &uid, stop == "words killed")
                                         : populate(path, &uid),
             std::string());

    const QStringList words = damage.split(' ');
    // `words[1]` names a file or folder relative to the data directory, e.g. "store/CURRENT" or
    // "auth".
    const QString target = QDir(path).filePath(words[1]);
    if (words[0] == "remove") {
        QVERIFY(QFileInfo(target).isDir() ? QDir(target).removeRecursively() : QFile::remove(target));
    } else if (words[0] == "file") {
        // The database folder is replaced by an empty file of the same name.
        QVERIFY(QDir(target).removeRecursively());
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (words[0] == "empty-file") {
        QVERIFY(QFile(target).resize(0));
    } else if (words[0] == "undecodable") {
        // The bad record goes into the auth database behind the host's back, and the closing
        // marker is removed, so the next start must read it.
        QVERIFY(putRecord(target, "account/bad", "{not json"));
    } else if (words[0] == "garble-table") {
        QFile table(largest(target, ".ldb"));
        // The table must exceed 200 bytes so that the 16 bytes written at offset 100 stay inside
        // it.
        QVERIFY2(table.size() > 200, qPrintable(table.fileName()));
        QVERIFY(table.open(QIODevice::ReadWrite));
        QVERIFY(table.seek(words[2].toInt()));
        table.write(QByteArray(16, 'x'));
    } else {
        QFile log(largest(target, ".log"));
        QVERIFY(log.open(QIODevice::ReadWrite));
        const qint64 records = recordsEnd(log);
        // Only the bytes before the trailing zeros count as records, so a cut or garble hits
        // records and not the zeros after them.
        QVERIFY2(records > 64, qPrintable(log.fileName()));
        if (words[0] == "truncate") {
            // With records ending at 1000 bytes, truncate keeps 500, "cut 200" keeps 800 and "cut
            // 1" keeps 999.
            QVERIFY(log.resize(records / 2));
        } else if (words[0] == "cut") {
            QVERIFY(log.resize(records - words[2].toInt()));
        } else if (words[0] == "empty") {
            QVERIFY(log.resize(0));
        } else {
            // The garble overwrites 16 bytes in the middle of the records, leaving the size
            // unchanged.
            QVERIFY(log.seek(records / 2));
            log.write(QByteArray(16, 'x'));
        }
    }

    // Every file's bytes and mode, compared whole after the refusal.
    const auto before = snapshot(path);
    VirtualClock clock;
    std::string error;
    auto host = Host::start(testOptions(path.toStdString()), clock, &error);
    QVERIFY(!host);
    // The refusal must name the directory, the reason and the repair option, all on one line.
    QVERIFY2(error.find(path.toStdString()) != std::string::npos, error.c_str());
    QVERIFY2(error.find(reason.toStdString()) != std::string::npos, error.c_str());
    QVERIFY2(error.find("--repair-store") != std::string::npos, error.c_str());
    QVERIFY2(error.find('\n') == std::string::npos, error.c_str());
    // The failed start must not have created, rewritten or re-permissioned anything.
    QVERIFY(snapshot(path) == before);
}

void TestDataDirectory::repairKeepsACopyAndRecovers() {
    QTemporaryDir dir;
    std::string uid;
    QCOMPARE(populate(dir.path(), &uid), std::string());
    QVERIFY(QFile::remove(dir.filePath("auth/CURRENT")));
    // The snapshot of the damaged auth folder is what the kept copy must match byte for byte.
    const auto damaged = snapshot(dir.filePath("auth"));

    std::string error;
    const auto report = repairDataDirectory(dir.path().toStdString(), &error);
    QVERIFY2(report, error.c_str());
    // A repair keeps exactly one `damaged-*` folder, and the report names its full path.
    const QStringList kept = QDir(dir.path()).entryList({"damaged-*"}, QDir::Dirs);
    QCOMPARE(kept.size(), 1);
    QVERIFY2(report->find(dir.filePath(kept[0]).toStdString()) != std::string::npos, report->c_str());
    QVERIFY2(report->find("auth/: ") != std::string::npos, report->c_str());
    QVERIFY(snapshot(dir.filePath(kept[0] + "/auth")) == damaged);
    // The kept copy holds user data, so it is owner-only like the databases.
    QCOMPARE(modeOf(dir.filePath(kept[0])), 0700);

    VirtualClock clock;
    auto host = Host::start(testOptions(dir.path().toStdString()), clock, &error);
    // After the repair the account and the player's document both survive, so nothing acknowledged
    // was lost.
    QVERIFY2(host, error.c_str());
    QVERIFY(host->accounts().account(uid));
    QVERIFY(host->store().get("users/" + uid));
}

void TestDataDirectory::tornLastRecordAfterAKillStarts() {
    QTemporaryDir dir;
    const QString path = dir.filePath("data");
    std::string uid;
    // Here the last record is the write after the copy, which was never acknowledged, unlike the
    // "cut store 1" rows, whose last records were.
    QCOMPARE(populateKilled(path, &uid, true), std::string());
    // The write after the last acknowledged one was cut short by the kill.
    QFile log(largest(path + "/store", ".log"));
    QVERIFY(log.open(QIODevice::ReadWrite));
    // Cuts the last 3 bytes of the records, tearing the unacknowledged record.
    QVERIFY(log.resize(recordsEnd(log) - 3));
    log.close();

    VirtualClock clock;
    std::string error;
    auto host = Host::start(testOptions(path.toStdString()), clock, &error);
    QVERIFY2(host, error.c_str());
    QVERIFY(host->accounts().account(uid));
    QVERIFY(host->store().get("users/" + uid));
    QVERIFY(host->store().get("announcements/kept"));
    // The torn write is dropped while the acknowledged one before it is kept.
    QVERIFY(!host->store().get("announcements/unsynced"));
}

// A host killed while its logs are open leaves them with the zeros of the room made ahead of the
// next records: they read as the records' end, and every answered word is there.
void TestDataDirectory::killedLogsRoomAheadStarts() {
    QTemporaryDir dir;
    const QString path = dir.filePath("data");
    std::string uid;
    QCOMPARE(populateWords(path, &uid, true), std::string());
    QFile log(largest(path + "/store", ".log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const qint64 records = recordsEnd(log);
    // The killed log must have trailing zeros, records ending before the file does, or the test
    // would not exercise them.
    QVERIFY2(records > 0 && records < log.size(), qPrintable(log.fileName()));
    log.close();

    VirtualClock clock;
    std::string error;
    auto host = Host::start(testOptions(path.toStdString()), clock, &error);
    QVERIFY2(host, error.c_str());
    QVERIFY(host->store().get("users/" + uid));
    host.reset();
    // Closed, the log the start wrote ends at its last record.
    QFile written(largest(path + "/store", ".log"));
    QVERIFY(written.open(QIODevice::ReadOnly));
    // After a clean close no zeros remain after the records.
    QCOMPARE(recordsEnd(written), written.size());
}

// The refusal names the program's own repair and the option that accepts the database as it
// stands; once accepted, the record is kept again from that start on.
void TestDataDirectory::missingRecordAcceptedWhenAsked() {
    QTemporaryDir dir;
    std::string uid;
    QCOMPARE(populate(dir.path(), &uid), std::string());
    QVERIFY(QFile::remove(dir.filePath("auth/lexaro-synced")));
    HostOptions options = testOptions(dir.path().toStdString());
    // The two strings are the host's wording; the refusal must quote them in the order accept,
    // then repair.
    options.directory.repairCommand = "lexaro-host --repair-store --data-dir " + options.dataDir;
    options.directory.acceptOption = "`lexaro-host --accept-missing-synced`";
    VirtualClock clock;
    std::string error;
    QVERIFY(!Host::start(options, clock, &error));
    QVERIFY2(error.find("; `lexaro-host --accept-missing-synced` starts on it as it stands; `lexaro-host "
                        "--repair-store --data-dir " +
                        options.dataDir + "` keeps a copy") != std::string::npos,
             error.c_str());

    options.directory.acceptMissingSynced = true;
    auto host = Host::start(options, clock, &error);
    QVERIFY2(host, error.c_str());
    QVERIFY(host->accounts().account(uid));
    host.reset();
    // A later start with default options succeeds, which shows the record of acknowledged writes
    // was written again.
    QVERIFY2(Host::start(testOptions(dir.path().toStdString()), clock, &error), error.c_str());
}

// A backup killed while it writes leaves its partial copy: a start refuses it instead of serving
// the little it holds, and changes nothing there.
void TestDataDirectory::unfinishedBackupRefused() {
    QTemporaryDir dir;
    std::string error;
    // Until `finish`, the writer's content lives in `copy.partial` beside the requested `copy`.
    auto writer = BackupWriter::create(dir.filePath("copy").toStdString(), &error);
    QVERIFY2(writer, error.c_str());
    QVERIFY(writer->add(BackupPart::Store, "users/a", "{}", &error));
    const QString partial = dir.filePath("copy.partial");
    const auto before = snapshot(partial);
    VirtualClock clock;
    QVERIFY(!Host::start(testOptions(partial.toStdString()), clock, &error));
    QVERIFY2(error.find("is an unfinished backup") != std::string::npos, error.c_str());
    QVERIFY(snapshot(partial) == before);
    QVERIFY2(writer->finish(&error), error.c_str());
    // After `finish`, the completed `copy` is a directory the host starts on.
    QVERIFY2(Host::start(testOptions(dir.filePath("copy").toStdString()), clock, &error), error.c_str());
}

void TestDataDirectory::repairDropsUnreadableRecords_data() {
    QTest::addColumn<QString>("database");
    QTest::addColumn<std::string>("key");
    QTest::newRow("store") << "store" << std::string("users/bad");
    QTest::newRow("auth") << "auth" << std::string("account/bad");
}

void TestDataDirectory::repairDropsUnreadableRecords() {
    QFETCH(QString, database);
    QFETCH(std::string, key);
    QTemporaryDir dir;
    std::string uid;
    QCOMPARE(populate(dir.path(), &uid), std::string());
    QVERIFY(putRecord(dir.filePath(database), key, "{not json"));

    // An account is read at start; a document when it is asked for.
    VirtualClock clock;
    std::string error;
    auto host = Host::start(testOptions(dir.path().toStdString()), clock, &error);
    // A bad account is found when the accounts are read at start; a bad document only when it is
    // read.
    if (database == "auth") {
        QVERIFY(!host);
        QVERIFY2(error.find("unreadable record \"" + key + "\"") != std::string::npos, error.c_str());
    } else {
        QVERIFY2(host, error.c_str());
        Status status;
        // The read fails with the reason in `status`, while the host keeps running.
        QVERIFY(!host->store().get(key, &status));
        QVERIFY2(status.error.find("unreadable record \"" + key + "\"") != std::string::npos,
                 status.error.c_str());
        host.reset();
    }

    const auto report = repairDataDirectory(dir.path().toStdString(), &error);
    QVERIFY2(report, error.c_str());
    const std::string dropped = database.toStdString() + "/: ";
    // The count of dropped records is reported for the repaired database only, and the copy still
    // holds the dropped key.
    QVERIFY2(report->find("1 unreadable records dropped (they stay in the copy)") != std::string::npos,
             report->c_str());
    QVERIFY2(report->find(dropped) != std::string::npos, report->c_str());
    const QStringList kept = QDir(dir.path()).entryList({"damaged-*"}, QDir::Dirs);
    QCOMPARE(kept.size(), 1);
    auto copy = openLeveldb(dir.filePath(kept[0] + "/" + database).toStdString(), &error);
    QVERIFY2(copy, error.c_str());
    std::string bytes;
    QVERIFY(copy->Get(leveldb::ReadOptions(), key, &bytes).ok());
    copy.reset();

    host = Host::start(testOptions(dir.path().toStdString()), clock, &error);
    QVERIFY2(host, error.c_str());
    Status status;
    // After the repair the key is simply absent: no document and no error.
    QVERIFY(!host->store().get(key, &status) && status.ok());
    QVERIFY(host->accounts().account(uid));
    QVERIFY(host->store().get("users/" + uid));
}

void TestDataDirectory::repairKeepsPlayersWithoutAccount() {
    QTemporaryDir dir;
    std::string uid;
    QCOMPARE(populate(dir.path(), &uid), std::string());
    // Removing the whole auth folder loses every account, while the player's document stays in the
    // store.
    QVERIFY(QDir(dir.filePath("auth")).removeRecursively());

    std::string error;
    const auto report = repairDataDirectory(dir.path().toStdString(), &error);
    QVERIFY2(report, error.c_str());
    QVERIFY2(report->find("1 players have no account; their documents are kept") != std::string::npos,
             report->c_str());
    VirtualClock clock;
    auto host = Host::start(testOptions(dir.path().toStdString()), clock, &error);
    QVERIFY2(host, error.c_str());
    QVERIFY(!host->accounts().account(uid));
    // The repair keeps the player's document even though its account is gone.
    QVERIFY(host->store().get("users/" + uid));
}

// The store's index entries are no recovered records: they are built again from the documents.
void TestDataDirectory::repairCountsDocuments() {
    QTemporaryDir dir;
    std::string error;
    {
        // Opens only a store, with no host and no auth folder, and writes three documents; the
        // store closes at the end of the block.
        auto store = Store::open(dir.filePath("store").toStdString(), &error);
        QVERIFY2(store, error.c_str());
        for (const char* id : {"games2/a", "games2/b", "games2/c"})
            QVERIFY(store->set(id, docs::Map{{"date", int64_t(1)}, {"name", "game"}}).ok());
    }
    const auto report = repairDataDirectory(dir.path().toStdString(), &error);
    QVERIFY2(report, error.c_str());
    // The newlines on both sides make the count a whole line of the report, so index entries
    // counted as records would give a different number.
    QVERIFY2(report->find("\nstore/: 3 documents recovered\n") != std::string::npos, report->c_str());
}

void TestDataDirectory::repairRefusals_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("reason");
    // A repair would replace the link by a folder and leave the data it points to as it was.
    QTest::newRow("a symbolic link in place of store/")
        << "link"
        << "DIR/data/store is a symbolic link (to DIR/elsewhere); move the folder it points to";
    // The marker's file name comes from the host, so the test does not spell it out.
    QTest::newRow("an unfinished backup") << "marker"
                                          << "DIR/data is an unfinished backup";
}

// A repair it cannot do says why in one line and changes nothing: no copy kept, no database rewritten.
void TestDataDirectory::repairRefusals() {
    QFETCH(QString, setup);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    std::string uid;
    QCOMPARE(populate(data, &uid), std::string());
    if (setup == "link") {
        // The store's folder is moved aside and a symbolic link to it is put in its place.
        QVERIFY(QDir().rename(data + "/store", dir.filePath("elsewhere")));
        QVERIFY(QFile::link(dir.filePath("elsewhere"), data + "/store"));
    } else {
        QFile marker(data + "/" + kUnfinishedBackupMarker);
        QVERIFY(marker.open(QIODevice::WriteOnly));
    }
    // The snapshot covers the whole temporary folder, including the link's target, which must stay
    // unchanged too.
    const auto before = snapshot(dir.path());
    std::string error;
    QVERIFY(!repairDataDirectory(data.toStdString(), &error));
    // The reason holds `DIR` where the temporary path goes, since that path is only known at run
    // time.
    reason.replace("DIR", dir.path());
    QVERIFY2(error.find(reason.toStdString()) != std::string::npos, error.c_str());
    QVERIFY2(error.find('\n') == std::string::npos, error.c_str());
    QVERIFY(snapshot(dir.path()) == before);
}

void TestDataDirectory::secondCopyRefused() {
    QTemporaryDir dir;
    VirtualClock clock;
    std::string error;
    // The first host holds the directory for as long as it lives.
    auto first = Host::start(testOptions(dir.path().toStdString()), clock, &error);
    QVERIFY2(first, error.c_str());
    QVERIFY(!Host::start(testOptions(dir.path().toStdString()), clock, &error));
    QVERIFY2(error.find("another copy of Lexaro is running") != std::string::npos, error.c_str());
    // A repair is refused as well while the first host holds the directory.
    QVERIFY(!repairDataDirectory(dir.path().toStdString(), &error));
    QVERIFY2(error.find("another copy of Lexaro is running") != std::string::npos, error.c_str());
    // Once the first host is closed, the directory can be started on again.
    first.reset();
    QVERIFY2(Host::start(testOptions(dir.path().toStdString()), clock, &error), error.c_str());
}

void TestDataDirectory::createdFilesAreOwnerOnly() {
    QTemporaryDir parent;
    // The user's own directory, with a file of theirs: both keep their modes.
    const QString chosen = parent.filePath("chosen");
    QVERIFY(QDir().mkpath(chosen));
    // A mode looser than owner-only, set on the user's folder to check that the host leaves it
    // alone.
    QVERIFY(QFile::setPermissions(chosen, QFile::Permissions(0x7755)));
    QFile theirs(chosen + "/notes.txt");
    QVERIFY(theirs.open(QIODevice::WriteOnly));
    theirs.close();
    // The modes are recorded before any host runs, to be compared at the end.
    const int chosenMode = modeOf(chosen), theirMode = modeOf(theirs.fileName());
    const QString created = parent.filePath("made/by/lexaro");

    // The first pass uses a folder that already exists; the second uses a nested path the host
    // must create, parents included.
    for (const QString& dataDir : {chosen, created}) {
        VirtualClock clock;
        std::string error;
        auto host = Host::start(testOptions(dataDir.toStdString()), clock, &error);
        QVERIFY2(host, error.c_str());
        host->runDue();
        const auto created = host->accounts().createAnonymous();
        QVERIFY(created.ok());
        // A password reset needs an email on the account; it puts a mail into the outbox.
        QVERIFY(host->accounts().linkEmail(created.account->uid, "a@example.com", "secret1").ok());
        QVERIFY(host->accounts().sendPasswordReset("a@example.com").ok());
        // A mail holds a live link: owner-only from the moment it exists.
        const QFileInfoList mails = QDir(dataDir + "/outbox").entryInfoList(QDir::Files);
        QCOMPARE(mails.size(), 1);
        QCOMPARE(modeOf(mails.front().filePath()), 0600);
        // A looser mode set meanwhile is tightened again at the next start.
        host.reset();
        // The store folder is loosened while the host is closed, to check that the next start
        // tightens it again.
        QVERIFY(QFile::setPermissions(dataDir + "/store", QFile::Permissions(0x7755)));
        host = Host::start(testOptions(dataDir.toStdString()), clock, &error);
        QVERIFY2(host, error.c_str());
        host.reset();

        // Every folder below is expected at 0700 and every file at 0600, whichever start made it.
        for (const QString sub : {"store", "auth", "outbox"}) {
            QDirIterator it(dataDir + "/" + sub, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            QCOMPARE(modeOf(dataDir + "/" + sub), 0700);
            while (it.hasNext()) {
                const QString path = it.next();
                QCOMPARE(modeOf(path), it.fileInfo().isDir() ? 0700 : 0600);
            }
        }
    }
    // The user's folder and file keep the modes recorded before the first start.
    QCOMPARE(modeOf(chosen), chosenMode);
    QCOMPARE(modeOf(theirs.fileName()), theirMode);
    // Each folder the host created on the way to `made/by/lexaro` is owner-only, not only the last
    // one.
    for (const QString& made : {parent.filePath("made"), parent.filePath("made/by"), created})
        QCOMPARE(modeOf(made), 0700);
}

QTEST_APPLESS_MAIN(TestDataDirectory)
#include "tst_datadir.moc"
