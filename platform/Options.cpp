#include "platform/Options.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QUrl>
#include <functional>
#include <map>

namespace platform {

namespace {

bool readText(const QJsonValue& v, const QString& key, QString* out, QString* error) {
    if (!v.isString()) {
        *error = QStringLiteral("\"%1\" must be a text").arg(key);
        return false;
    }
    *out = v.toString();
    return true;
}

bool readCount(const QJsonObject& o, const QString& key, uint64_t max, uint64_t* out, QString* error) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined())
        return true;
    const double d = v.toDouble(-1);
    if (!v.isDouble() || d < 1 || d > double(max) || d != double(uint64_t(d))) {
        *error = QStringLiteral("\"scrypt.%1\" must be a whole number from 1 to %2").arg(key).arg(max);
        return false;
    }
    *out = uint64_t(d);
    return true;
}

bool readScrypt(const QJsonValue& v, backend::ScryptCost* cost, QString* error) {
    if (!v.isObject()) {
        *error = QStringLiteral("\"scrypt\" must be an object with \"n\", \"r\" and \"p\"");
        return false;
    }
    const QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (it.key() != QLatin1String("n") && it.key() != QLatin1String("r") &&
            it.key() != QLatin1String("p")) {
            *error = QStringLiteral("unknown key \"scrypt.%1\"").arg(it.key());
            return false;
        }
    }
    uint64_t n = cost->n, r = cost->r, p = cost->p;
    if (!readCount(o, QStringLiteral("n"), uint64_t(1) << 40, &n, error) ||
        !readCount(o, QStringLiteral("r"), 1u << 16, &r, error) ||
        !readCount(o, QStringLiteral("p"), 1u << 16, &p, error))
        return false;
    if (n < 2 || (n & (n - 1)) != 0) {
        *error = QStringLiteral("\"scrypt.n\" must be a power of two, 2 or more");
        return false;
    }
    *cost = backend::ScryptCost{n, uint32_t(r), uint32_t(p)};
    return true;
}

QString absolute(const QString& path) {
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
    AppConstants& c = options.constants;
    const std::map<QString, QString*> texts = {
        {QStringLiteral("dataDir"), &options.dataDir},
        {QStringLiteral("wordListPath"), &options.wordListPath},
        {QStringLiteral("wordNetDir"), &options.wordNetDir},
        {QStringLiteral("geoIpUrl"), &options.geoIpUrl},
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
        auto target = texts.find(it.key());
        if (target == texts.end()) {
            *error = QStringLiteral("unknown key \"%1\"").arg(it.key());
            return false;
        }
        if (!readText(it.value(), it.key(), target->second, error))
            return false;
    }
    if (!options.geoIpUrl.isEmpty()) {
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
    QFile builtIn(kBuiltInOptionsFile);
    QString ignored;
    if (builtIn.open(QIODevice::ReadOnly))
        (void)readOptions(builtIn.readAll(), options, &ignored);
    if (!readOptions(json, options, error))
        return std::nullopt;
    if (options.dataDir.isEmpty())
        options.dataDir =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/lexaro");
    options.dataDir = absolute(options.dataDir);
    options.wordListPath = absolute(options.wordListPath);
    options.wordNetDir = absolute(options.wordNetDir);
    const QFileInfo words(options.wordListPath);
    if (!words.isFile() || !words.isReadable()) {
        *error =
            QStringLiteral("word list %1 not found (install the wamerican package or set \"wordListPath\")")
                .arg(options.wordListPath);
        return std::nullopt;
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

std::optional<Options> loadOptionsFromArguments(const QStringList& arguments, QString* error) {
    QCommandLineParser parser;
    const QCommandLineOption optionsFile(
        QStringLiteral("options"),
        QStringLiteral("Reads the options from <file> in place of the built-in ones."),
        QStringLiteral("file"));
    parser.addOption(optionsFile);
    const QCommandLineOption repairStore(
        QStringLiteral("repair-store"),
        QStringLiteral("Keeps a copy of the data directory's damaged databases, repairs them and says what "
                       "was recovered."));
    parser.addOption(repairStore);
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return std::nullopt;
    }
    if (!parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first());
        return std::nullopt;
    }
    auto options =
        loadOptions(parser.isSet(optionsFile) ? parser.value(optionsFile) : kBuiltInOptionsFile, error);
    if (options)
        options->repairStore = parser.isSet(repairStore);
    return options;
}

} // namespace platform
