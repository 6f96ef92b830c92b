/*
 * Looks words up in a WordNet database in four parts, taken as noun, verb, adjective, adverb. load
 * runs once, even with several callers, and fills each part's lemma-to-offset index and its
 * exception lists. define tries the word itself in every part, then the base forms baseForms
 * derives for each part. gloss reopens the data file for each hit, seeks to the offset and returns
 * the text after " | ". A hit whose gloss cannot be read falls through to the next candidate.
 */
#include "backend/game/WordNet.h"

#include <fstream>
#include <sstream>

namespace backend {

namespace {

constexpr std::array<std::string_view, 4> kPartFiles = {"noun", "verb", "adj", "adv"};

// Replacing suffix with ending gives a candidate base: "boxes" with {"xes", "x"} gives "box".
struct Rule {
    std::string_view suffix;
    std::string_view ending;
};
// WordNet's detachment rules for nouns, verbs and adjectives (adverbs have none).
const std::array<std::vector<Rule>, 4> kRules = {
    std::vector<Rule>{{"s", ""},
                      {"ses", "s"},
                      {"xes", "x"},
                      {"zes", "z"},
                      {"ches", "ch"},
                      {"shes", "sh"},
                      {"men", "man"},
                      {"ies", "y"}},
    std::vector<Rule>{
        {"s", ""}, {"ies", "y"}, {"es", "e"}, {"es", ""}, {"ed", "e"}, {"ed", ""}, {"ing", "e"}, {"ing", ""}},
    std::vector<Rule>{{"er", ""}, {"est", ""}, {"er", "e"}, {"est", "e"}},
    std::vector<Rule>{},
};

} // namespace

void WordNet::load() {
    std::call_once(loaded_, [this] {
        for (size_t p = 0; p < kParts; ++p) {
            std::ifstream index(directory_ + "/index." + std::string(kPartFiles[p]));
            std::string line;
            while (std::getline(index, line)) {
                // Header lines begin with a space.
                if (line.empty() || line[0] == ' ')
                    continue; // the licence header
                std::istringstream fields(line);
                std::string lemma, pos;
                size_t senses = 0, pointers = 0;
                // After lemma, part, sense count and pointer count come one symbol per pointer and
                // two more counts. Skipping pointers + 2 fields therefore reaches the first synset
                // offset: with 3 pointers, five fields are skipped.
                fields >> lemma >> pos >> senses >> pointers;
                std::string skip;
                for (size_t i = 0; i < pointers + 2 && fields; ++i)
                    fields >> skip;
                uint64_t offset = 0;
                // A line with no readable offset, or one beyond 32 bits, adds no lemma.
                if (fields >> offset && offset <= UINT32_MAX)
                    parts_[p].firstSense.emplace(std::move(lemma), uint32_t(offset));
            }
            // The database counts as available once any part's index holds an entry.
            available_ = available_ || !parts_[p].firstSense.empty();
            std::ifstream exceptions(directory_ + "/" + std::string(kPartFiles[p]) + ".exc");
            while (std::getline(exceptions, line)) {
                std::istringstream fields(line);
                std::string inflected, base;
                fields >> inflected;
                // The first field is the inflected form and the rest its bases; a form on several
                // lines gathers the bases of all of them.
                auto& bases = parts_[p].exceptions[inflected];
                while (fields >> base)
                    bases.push_back(base);
            }
        }
    });
}

bool WordNet::available() {
    load();
    return available_;
}

std::optional<std::string> WordNet::gloss(size_t part, uint32_t offset) const {
    std::ifstream data(directory_ + "/data." + std::string(kPartFiles[part]));
    // A data file that cannot be opened fails the seek, so the lookup gives nullopt as it does for
    // a bad offset.
    if (!data.seekg(offset))
        return std::nullopt;
    std::string line;
    if (!std::getline(data, line))
        return std::nullopt;
    const size_t bar = line.find(" | ");
    if (bar == std::string::npos)
        return std::nullopt;
    std::string text = line.substr(bar + 3);
    // Trailing spaces and a carriage return are trimmed; a line without the separator, or with
    // nothing after it, gives nullopt.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r'))
        text.pop_back();
    if (text.empty())
        return std::nullopt;
    return text;
}

std::vector<std::string> WordNet::baseForms(size_t part, const std::string& word) const {
    std::vector<std::string> forms;
    // Exceptions come before the rule-made forms. The forms are not checked against the index
    // here, and define does that: noun "flies" gives "flie" then "fly".
    if (auto it = parts_[part].exceptions.find(word); it != parts_[part].exceptions.end())
        forms = it->second;
    for (const Rule& r : kRules[part])
        if (word.size() > r.suffix.size() && word.ends_with(r.suffix))
            forms.push_back(word.substr(0, word.size() - r.suffix.size()) + std::string(r.ending));
    return forms;
}

std::optional<std::string> WordNet::define(std::string_view word) {
    load();
    const std::string w(word);
    // An exact lemma in any part is used before any base form, so an adverb entry for the word
    // wins over a noun base form of it.
    for (size_t p = 0; p < kParts; ++p)
        if (auto it = parts_[p].firstSense.find(w); it != parts_[p].firstSense.end())
            if (auto text = gloss(p, it->second))
                return text;
    for (size_t p = 0; p < kParts; ++p)
        for (const std::string& base : baseForms(p, w))
            if (auto it = parts_[p].firstSense.find(base); it != parts_[p].firstSense.end())
                if (auto text = gloss(p, it->second))
                    return text;
    return std::nullopt;
}

} // namespace backend
