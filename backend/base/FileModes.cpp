/*
 * Keeps the host's files owner-only and durable, using std::filesystem for modes and POSIX calls
 * for writing and fsync. writePrivateFile writes a ".part" file, syncs it, renames it over the
 * target, then syncs the parent folder through syncEntry. syncTree syncs every regular file and
 * folder below a directory, then the directory and its entry in its parent. syncPath does all
 * opening and fsync, and an empty path means the current folder.
 */
#include "backend/base/FileModes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace backend {

namespace fs = std::filesystem;

namespace {
constexpr fs::perms kPrivateDirectory = fs::perms::owner_all;
constexpr fs::perms kPrivateFile = fs::perms::owner_read | fs::perms::owner_write;
} // namespace

// Walks the absolute path one part at a time and creates each missing folder with mode 0700.
// Folders that already exist keep their modes.
bool createPrivateDirectories(const std::string& directory, std::string* error) {
    std::error_code ec;
    fs::path path = fs::absolute(directory, ec);
    fs::path built;
    for (const fs::path& part : path) {
        built /= part;
        if (fs::exists(built, ec))
            continue;
        // create_directory returns false without an error when the folder exists already, and that
        // case goes on.
        if (!fs::create_directory(built, ec) && ec) {
            if (error)
                *error = "cannot create " + built.string() + ": " + ec.message();
            return false;
        }
        // The mode is set explicitly because the mode create_directory gives is reduced by the
        // process umask.
        fs::permissions(built, kPrivateDirectory, fs::perm_options::replace, ec);
    }
    // Catches a path whose last part exists but is not a folder.
    if (!fs::is_directory(path, ec)) {
        if (error)
            *error = path.string() + " is not a directory";
        return false;
    }
    return true;
}

void makePrivate(const std::string& directory) {
    std::error_code ec;
    // symlink_status, so a link to a folder is left alone rather than followed.
    if (!fs::is_directory(fs::symlink_status(directory, ec)))
        return;
    fs::permissions(directory, kPrivateDirectory, fs::perm_options::replace, ec);
    for (auto it = fs::recursive_directory_iterator(directory, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::file_status s = it->symlink_status(ec);
        if (fs::is_directory(s))
            fs::permissions(it->path(), kPrivateDirectory, fs::perm_options::replace, ec);
        else if (fs::is_regular_file(s))
            fs::permissions(it->path(), kPrivateFile, fs::perm_options::replace, ec);
        // Cleared for each entry, so one failed change ends neither the walk nor later changes. An
        // error from increment itself ends the loop.
        ec.clear();
    }
}

bool writePrivateFile(const std::string& path, const std::string& text, std::string* error) {
    const std::string partial = path + ".part";
    // Created 0600, so the text is owner-only from the first byte.
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // An interrupted write is retried. A failed or zero-byte write ends the loop as a failure.
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? size_t(n) : 0;
    }
    // Kept because fsync and close may change errno before the message is built.
    const int savedErrno = errno;
    ok = ok && ::fsync(fd) == 0;
    if (fd >= 0)
        ok = ::close(fd) == 0 && ok;
    // Renamed only after the data is synced, so the target holds either the old text or the whole
    // new text.
    ok = ok && ::rename(partial.c_str(), path.c_str()) == 0;
    if (!ok) {
        if (error)
            *error = "cannot write " + path + ": " + std::strerror(errno ? errno : savedErrno);
        ::unlink(partial.c_str());
        return false;
    }
    // The rename lasts a power cut only once the parent folder's entries are synced.
    return syncEntry(path, error);
}

namespace {

// fsync of the file or folder at `path`; false with *error.
bool syncPath(const std::string& path, bool directory, std::string* error) {
    // O_DIRECTORY makes the open fail when a file stands where a folder is expected.
    const int fd =
        ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_CLOEXEC | (directory ? O_DIRECTORY : 0));
    bool ok = fd >= 0 && ::fsync(fd) == 0;
    // Read before close can change errno.
    const int why = errno;
    if (fd >= 0)
        ::close(fd);
    if (!ok && error)
        *error = "cannot sync " + path + ": " + std::strerror(why);
    return ok;
}

} // namespace

bool syncDirectory(const std::string& directory, std::string* error) {
    return syncPath(directory, true, error);
}

bool syncTree(const std::string& directory, std::string* error) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(directory, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::file_status s = it->symlink_status(ec);
        // Only regular files and folders are synced. Symbolic links and other entries are skipped.
        if ((fs::is_regular_file(s) || fs::is_directory(s)) &&
            !syncPath(it->path().string(), fs::is_directory(s), error))
            return false;
    }
    if (ec) {
        if (error)
            *error = "cannot sync " + directory + ": " + ec.message();
        return false;
    }
    return syncDirectory(directory, error) && syncEntry(directory, error);
}

bool syncEntry(const std::string& path, std::string* error) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec).lexically_normal();
    // For example, "/srv/data/" has an empty filename and becomes "/srv/data", so the folder
    // synced is "/srv" and not the directory itself.
    if (!absolute.has_filename()) // written with a trailing slash
        absolute = absolute.parent_path();
    return syncDirectory(absolute.parent_path().string(), error);
}

} // namespace backend
