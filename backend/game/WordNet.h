#pragma once
// Definitions from a WordNet database directory: the gloss of the first sense of a word, or of its
// base form (WordNet's exception lists, then its suffix rules). The index and exception files are
// read on the first lookup; each gloss is read from its data file at the indexed offset.

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace backend {

class WordNet {
public:
    explicit WordNet(std::string directory) : directory_(std::move(directory)) {}

    // False when the directory holds no readable index (checked on the first lookup).
    [[nodiscard]] bool available();
    // The gloss for a lower-case word; nullopt when neither it nor a base form is in the database.
    [[nodiscard]] std::optional<std::string> define(std::string_view word);

private:
    static constexpr size_t kParts = 4; // noun, verb, adjective, adverb: the order senses are looked for in

    struct Part {
        std::unordered_map<std::string, uint32_t> firstSense; // lemma -> offset into the data file
        std::unordered_map<std::string, std::vector<std::string>> exceptions;
    };

    void load();
    [[nodiscard]] std::optional<std::string> gloss(size_t part, uint32_t offset) const;
    [[nodiscard]] std::vector<std::string> baseForms(size_t part, const std::string& word) const;

    std::string directory_;
    std::once_flag loaded_;
    bool available_ = false;
    std::array<Part, kParts> parts_;
};

} // namespace backend
