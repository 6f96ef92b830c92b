#pragma once
// What the host creates is readable by its owner only: 0700 directories, 0600 files; and what it
// must find again after a power cut is synced, names included.

#include <string>

namespace backend {

// Creates `directory` and any missing parents, each new one owner-only; existing ones are left as they are.
[[nodiscard]] bool createPrivateDirectories(const std::string& directory, std::string* error);
// Makes `directory` and everything under it owner-only (symbolic links are not followed).
void makePrivate(const std::string& directory);
// Writes `text` to `path` through a temporary file and a rename, owner-only, and puts both the
// file and its name on disk.
[[nodiscard]] bool writePrivateFile(const std::string& path, const std::string& text, std::string* error);
// Puts the entries of `directory` (files created, renamed or removed there) on disk.
[[nodiscard]] bool syncDirectory(const std::string& directory, std::string* error);
// Puts the entry of `path` in its folder on disk, as created or renamed.
[[nodiscard]] bool syncEntry(const std::string& path, std::string* error);
// Puts every file and folder under `directory`, the directory and its entry in its parent on disk.
[[nodiscard]] bool syncTree(const std::string& directory, std::string* error);

} // namespace backend
