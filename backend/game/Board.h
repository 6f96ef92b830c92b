#pragma once
// A game board and its analysis: every word of the word list that is possible on the board, with
// its value and rank. Made once per board; judging a word is then a lookup.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace backend {

class WordList;

// One letter's status on a board, as stored under "allletters": an integer 0-3, or one of the
// texts "doubled", "trippled", "disabled".
struct LetterStatus {
    enum class Kind { Points, Doubled, Trippled, Disabled };
    Kind kind = Kind::Disabled;
    int points = 0; // 0-3 for Kind::Points
};

using Letters = std::array<LetterStatus, 26>; // index 0 is 'A'

struct ScoredWord {
    std::string word; // lower-case a-z
    int64_t value = 0;
    int64_t rank = 0; // 1 + the number of possible words worth strictly more
};

class BoardAnalysis {
public:
    BoardAnalysis() = default;
    // words: the word list (lower-case a-z, two letters or more); a word is possible when it uses
    // no disabled letter. Its value: the sum of its letters' points, times 2 for each doubling
    // letter occurrence and times 3 for each tripling one.
    BoardAnalysis(const Letters& letters, const std::vector<std::string>& words);
    // The same over a word list loaded once, so that analysing a board never re-reads the words.
    BoardAnalysis(const Letters& letters, std::shared_ptr<const WordList> words);

    // 0 (and *possible false) when the word holds a disabled letter or anything but a letter.
    [[nodiscard]] static int64_t valueOf(const Letters& letters, std::string_view word,
                                         bool* possible = nullptr);
    // The judged word (lower-cased first), or nullopt when it is not a possible word of this board.
    [[nodiscard]] std::optional<ScoredWord> judge(std::string_view word) const;
    // Every possible word, best first; equal values in word-list order.
    [[nodiscard]] const std::vector<ScoredWord>& possibleWords() const { return words_; }
    [[nodiscard]] int64_t totalPossibleWords() const { return int64_t(words_.size()); }
    [[nodiscard]] const Letters& letters() const { return letters_; }

private:
    Letters letters_{};
    std::vector<ScoredWord> words_;
    std::shared_ptr<const WordList> list_; // judge() finds a word here, then its rank by value in words_
    uint32_t disabledMask_ = 0;
};

// The integer ceiling of rank x 100 / total, exactly as the app computes it; 0 when total <= 0.
[[nodiscard]] inline int64_t wordPercent(int64_t rank, int64_t total) {
    if (total <= 0)
        return 0;
    return (rank * 100 + total - 1) / total;
}

} // namespace backend
