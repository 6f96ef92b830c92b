/*
 * Splits store paths into segments and classifies them by segment count. splitPath rejects any
 * empty segment, and every other helper builds on it, so a leading, trailing or doubled '/' makes
 * a path neither a document path nor a collection path.
 */
#include "docmodel/Path.h"

namespace docs {

std::optional<std::vector<std::string>> splitPath(std::string_view path) {
    std::vector<std::string> segments;
    if (path.empty())
        return std::nullopt;
    size_t start = 0;
    while (true) {
        size_t slash = path.find('/', start);
        std::string_view seg =
            path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
        if (seg.empty())
            return std::nullopt;
        segments.emplace_back(seg);
        if (slash == std::string_view::npos)
            break;
        // Moving past the slash means a trailing '/' leaves an empty last segment: "users/" yields
        // "users" and then "", so the path is rejected.
        start = slash + 1;
    }
    return segments;
}

bool isDocumentPath(std::string_view path) {
    auto s = splitPath(path);
    return s && s->size() % 2 == 0;
}

bool isCollectionPath(std::string_view path) {
    auto s = splitPath(path);
    return s && s->size() % 2 == 1;
}

std::string parentCollection(std::string_view documentPath) {
    if (!isDocumentPath(documentPath))
        return {};
    // The path is known to have at least two segments, so rfind finds a slash and the prefix is
    // the holding collection path.
    return std::string(documentPath.substr(0, documentPath.rfind('/')));
}

std::string lastSegment(std::string_view path) {
    size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

} // namespace docs
