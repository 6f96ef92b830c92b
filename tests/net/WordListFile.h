#pragma once
// The word list of a test host: a file of one word a line.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace tests {

// Writes `words` to `path`, replacing what was there; false when the file cannot be written.
template <typename Words> [[nodiscard]] bool writeWordList(const QString& path, const Words& words) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (const char* word : words)
        if (file.write(QByteArray(word) + '\n') < 0)
            return false;
    return true;
}

} // namespace tests
