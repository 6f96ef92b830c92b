/*
 * Turns the command line and a JSON options file into Options. The built-in options file is read
 * first, and the chosen file is then read over it key by key. Unknown keys, wrong types, duplicate
 * keys and out-of-range numbers fail with a message naming the key. After reading, paths are made
 * absolute and the data directory gets a default. The word list is checked only for the embedded
 * host, and a CA file must hold a PEM certificate. All three command-line helpers register the
 * same options, so each accepts the whole command line.
 */
#include "platform/Options.h"

#include "backend/accounts/Accounts.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QUrl>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

// The default idle period here must equal the accounts backend's default, or the build fails.
static_assert(platform::Options::defaultSessionIdleDays == backend::kDefaultSessionIdleDays);

namespace platform {

namespace {

// A bundle of certificate authorities is far smaller; anything larger is not one.
constexpr qint64 kMaxCaFileBytes = qint64(4) << 20;

bool readText(const QJsonValue& v, const QString& key, QString* out, QString* error) {
    if (!v.isString()) {
        *error = QStringLiteral("\"%1\" must be a text").arg(key);
        return false;
    }
    *out = v.toString();
    return true;
}

// The password-hashing cost the host accepts: strong enough, and affordable for every sign-up.
constexpr uint64_t kMinScryptN = uint64_t(1) << 14;
constexpr uint64_t kMaxScryptN = uint64_t(1) << 20;
constexpr uint64_t kMinScryptR = 8, kMaxScryptR = 16;
constexpr uint64_t kMinScryptP = 1, kMaxScryptP = 4;
// With N = 2^20 and r = 8 one hash takes 128 * 2^20 * 8 = 2^30 bytes, exactly the limit; r = 16
// with that N would need 2 GiB and is refused.
constexpr uint64_t kMaxScryptMemory = uint64_t(1) << 30; // 128 * N * r bytes per hash

// The whole number at `key` of `o`, from `min` to `max`; `prefix` names the object in the error.
bool readCount(const QJsonObject& o, const QString& key, uint64_t min, uint64_t max, uint64_t* out,
               QString* error, const QString& prefix = QStringLiteral("scrypt.")) {
    const QJsonValue v = o.value(key);
    // An absent key leaves *out untouched, so the caller's earlier value stays.
    if (v.isUndefined())
        return true;
    const double d = v.toDouble(-1);
    // A non-number reads as -1 and isDouble rejects it. Because || stops early, the cast only sees
    // values already in range, and a fraction fails the round trip: 2.5 casts to 2, and 2.0 !=
    // 2.5.
    if (!v.isDouble() || d < double(min) || d > double(max) || d != double(uint64_t(d))) {
        *error = QStringLiteral("\"%1%2\" must be a whole number from %3 to %4")
                     .arg(prefix, key)
                     .arg(min)
                     .arg(max);
        return false;
    }
    *out = uint64_t(d);
    return true;
}

bool readScrypt(const QJsonValue& v, PasswordHashCost* cost, QString* error) {
    if (!v.isObject()) {
        *error = QStringLiteral("\"scrypt\" must be an object with \"n\", \"r\" and \"p\"");
        return false;
    }
    const QJsonObject o = v.toObject();
    // Keys other than n, r and p are refused, so a misspelt key cannot silently fall back to a
    // default.
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (it.key() != QLatin1String("n") && it.key() != QLatin1String("r") &&
            it.key() != QLatin1String("p")) {
            *error = QStringLiteral("unknown key \"scrypt.%1\"").arg(it.key());
            return false;
        }
    }
    // Starting from the current cost means a key left out keeps the built-in or earlier value.
    uint64_t n = cost->n, r = cost->r, p = cost->p;
    if (!readCount(o, QStringLiteral("n"), kMinScryptN, kMaxScryptN, &n, error) ||
        !readCount(o, QStringLiteral("r"), kMinScryptR, kMaxScryptR, &r, error) ||
        !readCount(o, QStringLiteral("p"), kMinScryptP, kMaxScryptP, &p, error))
        return false;
    // n & (n - 1) clears the lowest set bit: 16384 & 16383 = 0 passes, while 24576 & 24575 = 16384
    // fails. Zero cannot reach here, since n is at least 2^14.
    if ((n & (n - 1)) != 0) {
        *error = QStringLiteral("\"scrypt.n\" must be a power of two");
        return false;
    }
    // The product cannot overflow: at most 128 * 2^20 * 16 = 2^31.
    if (128 * n * r > kMaxScryptMemory) {
        *error = QStringLiteral("\"scrypt\" needs 128 * n * r = %1 bytes per hash, more than 1 GiB")
                     .arg(128 * n * r);
        return false;
    }
    *cost = PasswordHashCost{n, uint32_t(r), uint32_t(p)};
    return true;
}

// The first key written twice in one object of `json`, which must parse: the parser keeps only one
// of them, so a file's intent would be guessed.
QString duplicateKey(const QByteArray& json) {
    // The stack has one entry per open bracket: a set of the keys seen for an object, or nullopt
    // for a list.
    std::vector<std::optional<std::set<QString>>> scopes; // per open object (its keys) or list
    bool expectKey = false;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '"') {
            const qsizetype start = i;
            // A backslash advances i by one extra step, so an escaped quote does not end the
            // string.
            for (++i; i < json.size() && json[i] != '"'; ++i)
                i += json[i] == '\\' ? 1 : 0;
            if (expectKey) {
                // The raw string is wrapped as a one-item JSON array and parsed, so its escapes
                // decode as the parser's own; two spellings of one key therefore count as a
                // duplicate.
                const QByteArray quoted = "[" + json.mid(start, i - start + 1) + "]";
                QString key = QJsonDocument::fromJson(quoted).array().at(0).toString();
                // scopes.back() holds a set here, because expectKey is only set inside an open
                // object.
                if (!scopes.back()->insert(key).second)
                    return key;
            }
            // After a key, expectKey is false, so its string value is not taken for a key; the
            // next key needs a comma.
            expectKey = false;
        } else if (c == '{' || c == '[') {
            scopes.push_back(c == '{' ? std::optional<std::set<QString>>(std::set<QString>()) : std::nullopt);
            expectKey = c == '{';
        } else if ((c == '}' || c == ']') && !scopes.empty()) {
            scopes.pop_back();
            expectKey = false;
        } else if (c == ',') {
            // After a comma a key is expected only inside an object; inside a list the next string
            // is a value.
            expectKey = !scopes.empty() && scopes.back().has_value();
        }
    }
    return {};
}

// Whether `pem` holds at least one certificate that OpenSSL can read.
bool holdsCertificate(const QByteArray& pem) {
    // The BIO reads the bytes of pem in place; only the first PEM certificate is tried.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())),
                                                  &BIO_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(
        bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr, &X509_free);
    return cert != nullptr;
}

// Why the embedded host cannot use the word list at `path`; empty when it can.
QString wordListProblem(const QString& path) {
    const QFileInfo words(path);
    // The directory test comes before exists, which is also true for a directory.
    if (words.isDir())
        return QStringLiteral("word list %1 is a directory").arg(path);
    if (!words.exists())
        return QStringLiteral(
                   "word list %1 not found (install the wamerican package or set \"wordListPath\")")
            .arg(path);
    if (!words.isFile() || !words.isReadable())
        return QStringLiteral("word list %1 cannot be read").arg(path);
    if (words.size() == 0)
        return QStringLiteral("word list %1 is empty").arg(path);
    return {};
}

QString absolute(const QString& path) {
    // An empty path stays empty, so an unset option does not become the current directory.
    return path.isEmpty() ? path : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The keys of `json` over `options`; paths are left as written.
bool readOptions(const QByteArray& json, Options& options, QString* error) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("%1 at offset %2").arg(parseError.errorString()).arg(parseError.offset);
        return false;
    }
    if (!doc.isObject()) {
        *error = QStringLiteral("the file must hold one JSON object");
        return false;
    }
    // The duplicate scan runs only after a successful parse, because duplicateKey expects valid
    // JSON.
    if (const QString twice = duplicateKey(json); !twice.isEmpty()) {
        *error = QStringLiteral("the key \"%1\" appears twice").arg(twice);
        return false;
    }
    AppConstants& c = options.constants;
    // Maps each text key to the field it sets. Any key that is not here, not scrypt and not
    // sessionIdleDays is refused below.
    const std::map<QString, QString*> texts = {
        {QStringLiteral("dataDir"), &options.dataDir},
        {QStringLiteral("wordListPath"), &options.wordListPath},
        {QStringLiteral("wordNetDir"), &options.wordNetDir},
        {QStringLiteral("geoIpUrl"), &options.geoIpUrl},
        {QStringLiteral("host"), &options.host},
        {QStringLiteral("hostCaFile"), &options.hostCaFile},
        {QStringLiteral("bannerAdUnitId"), &c.bannerAdUnitId},
        {QStringLiteral("rewardedAdUnitId"), &c.rewardedAdUnitId},
        {QStringLiteral("webSite"), &c.webSite},
        {QStringLiteral("pastLeaderboardsLink"), &c.pastLeaderboardsLink},
        {QStringLiteral("storeLink"), &c.storeLink},
        {QStringLiteral("contactEmail"), &c.contactEmail},
    };
    const QJsonObject root = doc.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (it.key() == QLatin1String("scrypt")) {
            if (!readScrypt(it.value(), &options.scrypt, error))
                return false;
            continue;
        }
        if (it.key() == QLatin1String("sessionIdleDays")) {
            uint64_t days = 0;
            // readCount reads the key again from root; the empty prefix makes the error name the
            // key without "scrypt.".
            if (!readCount(root, it.key(), backend::kMinSessionIdleDays, backend::kMaxSessionIdleDays, &days,
                           error, QString()))
                return false;
            options.sessionIdleDays = int(days);
            continue;
        }
        auto target = texts.find(it.key());
        if (target == texts.end()) {
            *error = QStringLiteral("unknown key \"%1\"").arg(it.key());
            return false;
        }
        if (!readText(it.value(), it.key(), target->second, error))
            return false;
    }
    if (!options.geoIpUrl.isEmpty()) {
        // In StrictMode, characters that are not allowed make the URL invalid; beyond that, only
        // the http and https schemes pass.
        const QUrl url(options.geoIpUrl, QUrl::StrictMode);
        if (!url.isValid() ||
            (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
            *error = QStringLiteral("\"geoIpUrl\" must be an http or https URL");
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<Options> parseOptions(const QByteArray& json, QString* error) {
    // Keys a file leaves out keep the built-in values.
    Options options;
    // Errors in the built-in file are ignored: a missing or bad file leaves the compiled-in
    // defaults.
    QFile builtIn(kBuiltInOptionsFile);
    QString ignored;
    if (builtIn.open(QIODevice::ReadOnly))
        (void)readOptions(builtIn.readAll(), options, &ignored);
    // Keys in json override those from the built-in file. Loading the built-in file itself reads
    // it twice to the same result.
    if (!readOptions(json, options, error))
        return std::nullopt;
    // Without a dataDir, the data directory is lexaro under the generic data location.
    if (options.dataDir.isEmpty())
        options.dataDir =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/lexaro");
    options.dataDir = absolute(options.dataDir);
    options.wordListPath = absolute(options.wordListPath);
    options.wordNetDir = absolute(options.wordNetDir);
    options.hostCaFile = absolute(options.hostCaFile);
    // Only the embedded host judges words.
    if (const QString problem = options.host.isEmpty() ? wordListProblem(options.wordListPath) : QString();
        !problem.isEmpty()) {
        *error = problem;
        return std::nullopt;
    }
    if (!options.hostCaFile.isEmpty()) {
        QFile ca(options.hostCaFile);
        if (!ca.open(QIODevice::ReadOnly)) {
            *error =
                QStringLiteral("cannot read \"hostCaFile\" %1: %2").arg(options.hostCaFile, ca.errorString());
            return std::nullopt;
        }
        // Only the first kMaxCaFileBytes are read, so a larger file is judged on its first 4 MiB.
        if (!holdsCertificate(ca.read(kMaxCaFileBytes))) {
            *error = QStringLiteral("\"hostCaFile\" %1 holds no PEM certificate").arg(options.hostCaFile);
            return std::nullopt;
        }
    }
    return options;
}

std::optional<Options> loadOptions(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read options file %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QString reason;
    auto options = parseOptions(file.readAll(), &reason);
    if (!options)
        *error = QStringLiteral("options file %1: %2").arg(path, reason);
    return options;
}

namespace {
const QCommandLineOption
    kOptionsFile(QStringLiteral("options"),
                 QStringLiteral("Reads the options from <file> in place of the built-in ones."),
                 QStringLiteral("file"));
const QCommandLineOption kRepairStore(
    QStringLiteral("repair-store"),
    QStringLiteral("Keeps a copy of the data directory's damaged databases, repairs them and says what "
                   "was recovered."));
const QCommandLineOption
    kHost(QStringLiteral("host"),
          QStringLiteral("Plays on the network game host <name:port> in place of the embedded one."),
          QStringLiteral("name:port"));
const QCommandLineOption kOpenLink(QStringLiteral("open-link"),
                                   QStringLiteral("Opens a link of a Lexaro mail in the running app."),
                                   QStringLiteral("url"));

const QCommandLineOption kHelp(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                               QStringLiteral("Shows these options and ends."));
// Answered in main before anything else starts; listed here so that the help names it.
const QCommandLineOption kVersion(QStringLiteral("version"),
                                  QStringLiteral("Shows the app's version and protocol and ends."));

// Every parser registers the same options, so each one accepts a line meant for another;
// openLinkFromArguments, for example, accepts --host.
void addArguments(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral("Lexaro, a live multiplayer word game."));
    parser.addOption(kHelp);
    parser.addOption(kVersion);
    parser.addOption(kOptionsFile);
    parser.addOption(kRepairStore);
    parser.addOption(kHost);
    parser.addOption(kOpenLink);
}
} // namespace

QString helpFromArguments(const QStringList& arguments) {
    QCommandLineParser parser;
    addArguments(parser);
    // Asked for help, the user gets it whatever else the line holds.
    (void)parser.parse(arguments);
    return parser.isSet(kHelp) ? parser.helpText() : QString();
}

QString openLinkFromArguments(const QStringList& arguments) {
    QCommandLineParser parser;
    addArguments(parser);
    // A line that fails to parse gives an empty link, the same as no --open-link.
    return parser.parse(arguments) ? parser.value(kOpenLink) : QString();
}

std::optional<Options> loadOptionsFromArguments(const QStringList& arguments, QString* error) {
    QCommandLineParser parser;
    addArguments(parser);
    const QCommandLineOption& optionsFile = kOptionsFile;
    const QCommandLineOption& repairStore = kRepairStore;
    const QCommandLineOption& host = kHost;
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return std::nullopt;
    }
    if (!parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first());
        return std::nullopt;
    }
    // Without --options the built-in file is loaded on its own.
    auto options =
        loadOptions(parser.isSet(optionsFile) ? parser.value(optionsFile) : kBuiltInOptionsFile, error);
    if (options)
        options->repairStore = parser.isSet(repairStore);
    // --host overrides the host from the file, and repairStore comes only from the command line.
    if (options && parser.isSet(host))
        options->host = parser.value(host);
    return options;
}

} // namespace platform
