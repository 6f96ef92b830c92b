#pragma once
// The judge's word list, loaded once: lower-case a-z words of two to 32 letters in file order,
// each stored once, with its 26-bit letter mask so a board can reject it without reading it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace backend {

class WordList {
public:
    static constexpr size_t kMinLength = 2;
    static constexpr size_t kMaxLength = 32; // longer words could never be submitted

    // True for a word the list keeps: only 'a'-'z', kMinLength to kMaxLength of them.
    [[nodiscard]] static bool acceptable(std::string_view word);
    // Bit i set when the word holds letter 'a' + i.
    [[nodiscard]] static uint32_t maskOf(std::string_view word);

    // One word a line; other lines (capitals, apostrophes, accents, blanks) are skipped.
    [[nodiscard]] static std::shared_ptr<const WordList> load(const std::string& path, std::string* error);
    [[nodiscard]] static std::shared_ptr<const WordList> fromWords(const std::vector<std::string>& words);

    WordList(const WordList&) = delete;
    WordList& operator=(const WordList&) = delete;

    [[nodiscard]] size_t size() const { return masks_.size(); }
    [[nodiscard]] std::string_view word(size_t i) const {
        return std::string_view(chars_).substr(offsets_[i], offsets_[i + 1] - offsets_[i]);
    }
    [[nodiscard]] uint32_t mask(size_t i) const { return masks_[i]; }
    // The position of an exact (already lower-case) word, nullopt when it is not in the list.
    [[nodiscard]] std::optional<uint32_t> find(std::string_view word) const;

private:
    WordList() = default;
    void add(std::string_view word);
    void buildIndex();

    std::string chars_;             // every word back to back
    std::vector<uint32_t> offsets_; // size() + 1 entries into chars_
    std::vector<uint32_t> masks_;
    std::unordered_map<std::string_view, uint32_t> index_; // views into chars_, built once it is complete
};

} // namespace backend
