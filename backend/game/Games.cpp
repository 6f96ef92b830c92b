/*
 * Draws random letter boards, checks a stored board against the same bounds, converts letters to
 * and from the stored map keyed "A" to "Z", and makes game ids from start times. randomLetters
 * shuffles the 26 letter indexes once and hands out statuses along that order: disabled letters
 * first, then doubling, tripling and scoring ones, with the rest left at 0 points. playableBoard
 * analyses drawn boards until one reaches the word minimum. lettersFromDocument accepts every map
 * lettersDocument writes for points 0-3.
 */
#include "backend/game/Games.h"

#include "backend/base/Times.h"
#include "backend/game/WordList.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <numeric>

namespace backend {

namespace {

// Only these five count as vowels, so 'y' is a consonant both when drawing a board and when
// checking one.
constexpr std::string_view kVowels = "aeiou";

bool isVowel(size_t letter) {
    return kVowels.find(char('a' + letter)) != std::string_view::npos;
}

int uniform(std::mt19937_64& rng, int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

} // namespace

Letters randomLetters(std::mt19937_64& rng) {
    std::array<size_t, 26> order;
    std::iota(order.begin(), order.end(), size_t(0));
    std::shuffle(order.begin(), order.end(), rng);

    // Every letter starts as a 0-point letter, so any letter the loops below do not reach keeps 0
    // points.
    Letters letters;
    for (auto& l : letters)
        l = {LetterStatus::Kind::Points, 0};

    // At most 6 letters are disabled, so rest holds at least 20 letters, while the loops below
    // take at most 2 + 1 + 9 = 12 of them; rest[i] therefore never runs past its end.
    const int disabled = uniform(rng, 4, 6);
    const int doubled = uniform(rng, 1, 2);
    const int trippled = uniform(rng, 0, 1);
    const int scoring = uniform(rng, 6, 9);

    // Disabled letters first, skipping any vowel after the first so that a board keeps its words.
    std::vector<size_t> rest;
    int disabledSoFar = 0;
    bool vowelDisabled = false;
    for (size_t letter : order) {
        // With 5 vowels and 21 consonants, skipping vowels after the first still leaves enough
        // letters to reach a disabled count of at most 6.
        if (disabledSoFar < disabled && !(vowelDisabled && isVowel(letter))) {
            letters[letter] = {LetterStatus::Kind::Disabled, 0};
            ++disabledSoFar;
            vowelDisabled = vowelDisabled || isVowel(letter);
        } else {
            rest.push_back(letter);
        }
    }
    size_t i = 0;
    for (int n = 0; n < doubled; ++n)
        letters[rest[i++]] = {LetterStatus::Kind::Doubled, 0};
    for (int n = 0; n < trippled; ++n)
        letters[rest[i++]] = {LetterStatus::Kind::Trippled, 0};
    for (int n = 0; n < scoring; ++n)
        letters[rest[i++]] = {LetterStatus::Kind::Points, uniform(rng, 1, 3)};
    return letters;
}

bool lettersInBounds(const Letters& letters) {
    int disabled = 0, disabledVowels = 0, doubled = 0, trippled = 0, scoring = 0;
    for (size_t i = 0; i < letters.size(); ++i) {
        const LetterStatus& s = letters[i];
        switch (s.kind) {
        case LetterStatus::Kind::Disabled:
            ++disabled;
            disabledVowels += isVowel(i) ? 1 : 0;
            break;
        case LetterStatus::Kind::Doubled:
            ++doubled;
            break;
        case LetterStatus::Kind::Trippled:
            ++trippled;
            break;
        case LetterStatus::Kind::Points:
            if (s.points < 0 || s.points > 3)
                return false;
            // Only letters worth 1-3 count as scoring; randomLetters gives each scoring letter 1-3
            // points, so every board it draws passes these bounds.
            scoring += s.points > 0 ? 1 : 0;
            break;
        }
    }
    return disabled >= 4 && disabled <= 6 && disabledVowels <= 1 && doubled >= 1 && doubled <= 2 &&
           trippled <= 1 && scoring >= 6 && scoring <= 9;
}

BoardAnalysis playableBoard(const std::shared_ptr<const WordList>& words, std::mt19937_64& rng,
                            int64_t minWords, int maxDraws) {
    BoardAnalysis best;
    // A maxDraws of 0 or less still draws once; best takes the first draw and afterwards only a
    // strictly larger one, so ties keep the earlier board and a default-constructed board is never
    // returned.
    for (int draw = 0; draw < std::max(1, maxDraws); ++draw) {
        BoardAnalysis board(randomLetters(rng), words);
        if (board.totalPossibleWords() >= minWords)
            return board;
        if (draw == 0 || board.totalPossibleWords() > best.totalPossibleWords())
            best = std::move(board);
    }
    return best;
}

docs::Map lettersDocument(const Letters& letters) {
    docs::Map map;
    for (size_t i = 0; i < letters.size(); ++i) {
        const LetterStatus& s = letters[i];
        docs::Value v;
        switch (s.kind) {
        case LetterStatus::Kind::Points:
            v = int64_t(s.points);
            break;
        case LetterStatus::Kind::Doubled:
            v = "doubled";
            break;
        case LetterStatus::Kind::Trippled:
            v = "trippled";
            break;
        case LetterStatus::Kind::Disabled:
            v = "disabled";
            break;
        }
        map.emplace(std::string(1, char('A' + i)), std::move(v));
    }
    return map;
}

std::optional<Letters> lettersFromDocument(const docs::Map& map) {
    Letters letters;
    for (size_t i = 0; i < letters.size(); ++i) {
        const docs::Value* v = docs::find(map, std::string(1, char('A' + i)));
        if (!v)
            return std::nullopt;
        // An integer outside 0-3 is not taken as points and falls through to the text tests; t,
        // declared in the first of them, stays in scope in the later else branches.
        if (const int64_t* points = v->integer(); points && *points >= 0 && *points <= 3)
            letters[i] = {LetterStatus::Kind::Points, int(*points)};
        else if (const std::string* t = v->text(); t && *t == "doubled")
            letters[i] = {LetterStatus::Kind::Doubled, 0};
        else if (t && *t == "trippled")
            letters[i] = {LetterStatus::Kind::Trippled, 0};
        else if (t && *t == "disabled")
            letters[i] = {LetterStatus::Kind::Disabled, 0};
        else
            return std::nullopt;
    }
    return letters;
}

std::string gameIdFor(TimePoint start) {
    const CivilTime t = civilTime(start);
    char text[32];
    // The fixed-width fields give 17 digits, which fit in text with the terminator.
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d%03d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, t.millis);
    return text;
}

} // namespace backend
