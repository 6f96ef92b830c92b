/*
 * Builds the word list in one flat buffer: add appends each word's letters to chars_, records
 * where it ends in offsets_ and stores its letter mask, and buildIndex then maps each word's view
 * of the finished buffer to its position. load reads the lines and passes the acceptable ones to
 * fromWords, which drops repeats before adding, so each word keeps its first position.
 */
#include "backend/game/WordList.h"

#include <filesystem>
#include <fstream>
#include <unordered_set>

namespace backend {

bool WordList::acceptable(std::string_view word) {
    if (word.size() < kMinLength || word.size() > kMaxLength)
        return false;
    for (char c : word)
        if (c < 'a' || c > 'z')
            return false;
    return true;
}

uint32_t WordList::maskOf(std::string_view word) {
    uint32_t mask = 0;
    // Characters outside 'a'-'z' add no bit, and a repeated letter sets its bit once: "noon" sets
    // only bits 13 and 14.
    for (char c : word)
        if (c >= 'a' && c <= 'z')
            mask |= 1u << (c - 'a');
    return mask;
}

void WordList::add(std::string_view word) {
    // The leading 0 lets word(i) span offsets_[i] to offsets_[i + 1]: adding "to" then "go" gives
    // offsets 0, 2, 4.
    if (offsets_.empty())
        offsets_.push_back(0);
    chars_.append(word);
    offsets_.push_back(uint32_t(chars_.size()));
    masks_.push_back(maskOf(word));
}

void WordList::buildIndex() {
    if (offsets_.empty())
        offsets_.push_back(0);
    // The index is built only after the last add, because appending to chars_ may move it and
    // leave earlier views dangling.
    index_.reserve(size());
    for (uint32_t i = 0; i < size(); ++i)
        index_.emplace(word(i), i);
}

std::optional<uint32_t> WordList::find(std::string_view word) const {
    auto it = index_.find(word);
    if (it == index_.end())
        return std::nullopt;
    return it->second;
}

std::shared_ptr<const WordList> WordList::fromWords(const std::vector<std::string>& words) {
    std::shared_ptr<WordList> list(new WordList());
    std::unordered_set<std::string_view> seen;
    for (const std::string& w : words)
        if (acceptable(w) && seen.insert(w).second)
            list->add(w);
    list->buildIndex();
    return list;
}

std::shared_ptr<const WordList> WordList::load(const std::string& path, std::string* error) {
    std::error_code ec;
    // A directory, a file that cannot be opened or an empty file gives nullptr, with a message
    // naming the path when error is given; a file whose lines are all skipped still gives an empty
    // list.
    const bool directory = std::filesystem::is_directory(path, ec);
    std::ifstream in(path, std::ios::binary);
    if (directory || !in || std::filesystem::file_size(path, ec) == 0) {
        if (error)
            *error = "The word list " + path +
                     (directory ? " is a directory"
                      : !in     ? " cannot be read"
                                : " is empty");
        return nullptr;
    }
    std::vector<std::string> words;
    std::string line;
    while (std::getline(in, line)) {
        // A line ending in CRLF would otherwise keep its '\r' and fail acceptable.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (acceptable(line))
            words.push_back(line);
    }
    return fromWords(words);
}

} // namespace backend
