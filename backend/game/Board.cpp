/*
 * Scores words against a board of 26 letter statuses. Scoring turns those statuses into per-letter
 * points, multipliers and a bitmask of disabled letters. A word's value is its points sum times
 * the product of its letters' multipliers. The BoardAnalysis constructor orders the list's
 * playable words best first with shared ranks, and judge scores one word and ranks it against that
 * order by binary search.
 */
#include "backend/game/Board.h"

#include "backend/game/WordList.h"

#include <algorithm>
#include <limits>

namespace backend {

namespace {

// A word's value when the multiplication overflows.
constexpr int64_t kMaxValue = std::numeric_limits<int64_t>::max();

// Per-board lookup tables indexed by the lower-case letter's offset.
struct Scoring {
    // Only Points letters add points; a doubling or tripling letter adds none but multiplies the
    // whole word.
    int64_t points[26] = {};
    uint8_t factor[26] = {}; // 1, or 2 for a doubling letter, 3 for a tripling one
    // Bit i set means letter 'a' + i makes a word unplayable.
    uint32_t disabledMask = 0;

    explicit Scoring(const Letters& letters) {
        for (int i = 0; i < 26; ++i) {
            const LetterStatus& s = letters[size_t(i)];
            factor[i] = 1;
            switch (s.kind) {
            case LetterStatus::Kind::Points:
                points[i] = s.points;
                break;
            case LetterStatus::Kind::Doubled:
                factor[i] = 2;
                break;
            case LetterStatus::Kind::Trippled:
                factor[i] = 3;
                break;
            case LetterStatus::Kind::Disabled:
                disabledMask |= 1u << i;
                break;
            }
        }
    }

    // The value of a word known to use only enabled lower-case letters; saturates rather than overflows.
    [[nodiscard]] int64_t value(std::string_view word) const {
        int64_t sum = 0;
        int64_t product = 1;
        bool overflow = false;
        for (char c : word) {
            // With a worth 1, b worth 3 and c tripling, "abc" gives sum 4 and product 3, so a
            // value of 12.
            const int i = c - 'a';
            sum += points[i];
            if (factor[i] != 1 && !overflow)
                overflow = __builtin_mul_overflow(product, int64_t(factor[i]), &product);
        }
        int64_t result = 0;
        // On overflow the value saturates to kMaxValue, unless the sum is zero, since zero points
        // times any factor stays zero.
        if (overflow || __builtin_mul_overflow(sum, product, &result))
            return sum == 0 ? 0 : kMaxValue;
        return result;
    }
};

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

} // namespace

int64_t BoardAnalysis::valueOf(const Letters& letters, std::string_view word, bool* possible) {
    const Scoring scoring(letters);
    std::string lower;
    lower.reserve(word.size());
    // An empty word is never possible, and any non-letter or disabled letter ends the scan with a
    // value of 0.
    bool ok = !word.empty();
    for (char c : word) {
        c = lowerAscii(c);
        if (c < 'a' || c > 'z' || (scoring.disabledMask & (1u << (c - 'a')))) {
            ok = false;
            break;
        }
        lower.push_back(c);
    }
    if (possible)
        *possible = ok;
    return ok ? scoring.value(lower) : 0;
}

BoardAnalysis::BoardAnalysis(const Letters& letters, const std::vector<std::string>& words)
    : BoardAnalysis(letters, WordList::fromWords(words)) {}

BoardAnalysis::BoardAnalysis(const Letters& letters, std::shared_ptr<const WordList> list)
    : letters_(letters), list_(std::move(list)) {
    const Scoring scoring(letters_);
    disabledMask_ = scoring.disabledMask;
    if (!list_)
        return;

    struct Entry {
        int64_t value;
        uint32_t id;
    };
    std::vector<Entry> possible;
    possible.reserve(list_->size() / 2);
    int64_t maxValue = 0;
    for (uint32_t id = 0; id < list_->size(); ++id) {
        // A word whose mask shares a bit with the disabled mask is skipped.
        if (list_->mask(id) & disabledMask_)
            continue;
        const int64_t v = scoring.value(list_->word(id));
        maxValue = std::max(maxValue, v);
        possible.push_back({v, id});
    }

    // Best first, equal values in list order; a counting sort when the values are small, as they
    // nearly always are.
    std::vector<Entry> ordered(possible.size());
    // The bucket array grows with the list size, not with raw values. Buckets are indexed by
    // maxValue - value, so the best come first. With values 5, 3, 5 the starts become 0 for 5 and
    // 2 for 3, giving 5, 5, 3 in list order.
    if (maxValue <= int64_t(4 * possible.size() + 1024)) {
        std::vector<uint32_t> start(size_t(maxValue) + 2, 0);
        for (const Entry& e : possible)
            ++start[size_t(maxValue - e.value) + 1];
        for (size_t i = 1; i < start.size(); ++i)
            start[i] += start[i - 1];
        for (const Entry& e : possible)
            ordered[start[size_t(maxValue - e.value)]++] = e;
    } else {
        // stable_sort keeps list order among equal values, as the counting sort does.
        ordered = possible;
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const Entry& a, const Entry& b) { return a.value > b.value; });
    }

    words_.resize(ordered.size());
    int64_t rank = 1;
    for (size_t i = 0; i < ordered.size(); ++i) {
        // Competition ranking: values 9, 7, 7, 4 get ranks 1, 2, 2, 4.
        if (i > 0 && ordered[i].value != ordered[i - 1].value)
            rank = int64_t(i) + 1;
        ScoredWord& w = words_[i];
        w.word.assign(list_->word(ordered[i].id));
        w.value = ordered[i].value;
        w.rank = rank;
    }
}

std::optional<ScoredWord> BoardAnalysis::judge(std::string_view word) const {
    // A word longer than kMaxLength cannot be in the list, and the check also keeps the buffer in
    // bounds.
    if (!list_ || word.size() > WordList::kMaxLength)
        return std::nullopt;
    char buffer[WordList::kMaxLength];
    for (size_t i = 0; i < word.size(); ++i)
        buffer[i] = lowerAscii(word[i]);
    const std::string_view lower(buffer, word.size());
    const auto id = list_->find(lower);
    // A word not in the list, or one using a disabled letter, gets no score.
    if (!id || (list_->mask(*id) & disabledMask_))
        return std::nullopt;
    const int64_t value = Scoring(letters_).value(lower);
    // words_ is ordered by value, best first: the rank is 1 + the count of words worth more.
    const auto better = std::partition_point(words_.begin(), words_.end(),
                                             [value](const ScoredWord& w) { return w.value > value; });
    // This matches the constructor's ranks, since a tied word shares the rank of the first word of
    // its value.
    return ScoredWord{std::string(lower), value, int64_t(better - words_.begin()) + 1};
}

} // namespace backend
