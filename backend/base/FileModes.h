#pragma once
// What the host creates is readable by its owner only: 0700 directories, 0600 files.

#include <string>

namespace backend {

// Creates `directory` and any missing parents, each new one owner-only; existing ones are left as they are.
[[nodiscard]] bool createPrivateDirectories(const std::string& directory, std::string* error);
// Makes `directory` and everything under it owner-only (symbolic links are not followed).
void makePrivate(const std::string& directory);
// Writes `text` to `path` through a temporary file and a rename, owner-only.
[[nodiscard]] bool writePrivateFile(const std::string& path, const std::string& text, std::string* error);

} // namespace backend
