#pragma once
// Store paths: segments separated by '/', none empty. A document path has an even number of
// segments (collection/doc/...), a collection path an odd number.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace docs {

[[nodiscard]] std::optional<std::vector<std::string>> splitPath(std::string_view path);
[[nodiscard]] bool isDocumentPath(std::string_view path);
[[nodiscard]] bool isCollectionPath(std::string_view path);
// The collection that holds a document path ("users/u1" -> "users"); empty for an invalid path.
[[nodiscard]] std::string parentCollection(std::string_view documentPath);
// The last segment of a path ("users/u1" -> "u1").
[[nodiscard]] std::string lastSegment(std::string_view path);

} // namespace docs
