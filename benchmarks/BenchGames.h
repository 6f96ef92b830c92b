#pragma once
// Games as the word submissions leave them, for the benchmarks of the results writer: every player
// plays a few words (five unless told) of one board over the system word list (a made-up list when
// it is missing).

#include "BenchSupport.h"

#include "backend/Host.h"
#include "backend/game/Board.h"
#include "backend/results/Results.h"
#include "backend/store/Store.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>

namespace bench {

using namespace std::chrono_literals;

inline const backend::TimePoint kSeasonStart =
    backend::TimePoint(std::chrono::seconds(1710504000)); // 2024-03-15 12:00 UTC

inline std::vector<std::string> wordList() {
    std::vector<std::string> words;
    std::ifstream in("/usr/share/dict/american-english");
    for (std::string line; std::getline(in, line);) {
        if (line.size() >= 2 &&
            std::all_of(line.begin(), line.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
            words.push_back(line);
    }
    if (words.empty()) {
        std::mt19937 rng(7);
        for (int i = 0; i < 60000; ++i) {
            std::string w(size_t(3 + rng() % 4), 'a');
            for (char& c : w)
                c = char('a' + rng() % 20);
            words.push_back(w);
        }
    }
    return words;
}

inline backend::Letters boardLetters() {
    using backend::LetterStatus;
    backend::Letters letters;
    for (size_t i = 0; i < letters.size(); ++i)
        letters[i] = LetterStatus{LetterStatus::Kind::Points, int(i % 4)};
    for (const char* c = "JQXZW"; *c; ++c)
        letters[size_t(*c - 'A')] = LetterStatus{LetterStatus::Kind::Disabled, 0};
    letters['S' - 'A'] = LetterStatus{LetterStatus::Kind::Doubled, 0};
    letters['K' - 'A'] = LetterStatus{LetterStatus::Kind::Trippled, 0};
    return letters;
}

inline docs::Map storedLetters(const backend::Letters& letters) {
    docs::Map out;
    for (size_t i = 0; i < letters.size(); ++i)
        out[std::string(1, char('A' + i))] = letters[i].kind == backend::LetterStatus::Kind::Disabled
                                                 ? docs::Value("disabled")
                                                 : docs::Value(int64_t(letters[i].points));
    return out;
}

inline docs::Timestamp stamp(backend::TimePoint t) {
    return docs::Timestamp{
        std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count()};
}

inline const backend::BoardAnalysis& board() {
    static const backend::BoardAnalysis analysis(boardLetters(), wordList());
    return analysis;
}

inline std::string playerId(int p) {
    return "player" + std::to_string(p);
}

// The parts as one path, built in place: the setup loops write thousands of them.
inline std::string joined(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view part : parts)
        out += part;
    return out;
}

// Stores what `players` players did in game `id` as the word submissions leave it: each joined it
// and played `words` different words of the board, drawn by `seed`; with `newPlayers`, their user
// documents first.
inline void storePlays(backend::Store& store, const std::string& id, backend::TimePoint start, int players,
                       int words, uint32_t seed, bool newPlayers) {
    using backend::Write;
    const auto& possible = board().possibleWords();
    std::mt19937 rng(seed);
    std::vector<Write> writes;
    for (int p = 0; p < players; ++p) {
        const std::string uid = playerId(p);
        if (newPlayers)
            writes.push_back(
                {Write::Kind::Set, "users/" + uid,
                 docs::Map{{"uid", uid}, {"username", "name" + std::to_string(p)}, {"country", "us"}}});
        writes.push_back(
            {Write::Kind::Set, joined({"games2/", id, "/roundscores/", uid}), docs::Map{{"optIn", true}}});
        std::vector<size_t> played;
        for (int k = 0; k < words && size_t(k) < possible.size(); ++k) {
            size_t pick = rng() % possible.size();
            while (std::find(played.begin(), played.end(), pick) != played.end())
                pick = (pick + 1) % possible.size();
            played.push_back(pick);
            const backend::ScoredWord& w = possible[pick];
            writes.push_back({Write::Kind::Set, joined({"users/", uid, "/games2/", id, "/words/", w.word}),
                              docs::Map{{"word", w.word},
                                        {"totalvalue", w.value},
                                        {"yourWordRank", w.rank},
                                        {"totalPossibleWords", board().totalPossibleWords()},
                                        {"time", stamp(start + std::chrono::seconds(k + 1))}}});
        }
        if (writes.size() > 20000) {
            (void)store.commit(std::move(writes));
            writes.clear();
        }
    }
    (void)store.commit(std::move(writes));
}

// Stores game `n` (two minutes after game n - 1), in which `players` players each played `words`
// different words.
inline backend::FinishedGame storeGame(backend::Store& store, int n, int players, int words = 5) {
    const std::string id = "game" + std::to_string(n);
    const backend::TimePoint start = kSeasonStart + std::chrono::minutes(2 * n);
    (void)store.set(
        "games2/" + id,
        docs::Map{{"gameID", id}, {"date", stamp(start)}, {"allletters", storedLetters(board().letters())}});
    storePlays(store, id, start, players, words, uint32_t(n + 1), n == 0);
    return backend::FinishedGame{id, start, storedLetters(board().letters()), &board()};
}

// A store on disk in which `players` players have played `earlier` games, their results written.
struct Season {
    Season(const std::string& name, int players, int earlier, int words = 5)
        : dir(name), store(openStore(dir.path())), writer(*store), players(players), words(words) {
        board();
        while (next < earlier)
            playNext();
    }
    // Stores the next game; its results are left to the caller.
    backend::FinishedGame storeNext() { return storeGame(*store, next++, players, words); }
    void playNext() {
        backend::FinishedGame game = storeNext();
        writer.writeResults(game, game.start + 87s);
    }

    TempDir dir;
    std::unique_ptr<backend::Store> store;
    backend::ResultsWriter writer;
    int players;
    int words;
    int next = 0;
};

// A host with its first game started, and that game's document; nothing, with the run skipped
// and the reason given, when the host cannot start.
inline std::unique_ptr<backend::Host> hostWithAGame(benchmark::State& state,
                                                    const backend::HostOptions& options,
                                                    backend::Clock& clock, backend::Document* game) {
    std::string error;
    auto host = backend::Host::start(options, clock, &error);
    if (!host) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    host->runDue();
    *game = host->store().query(backend::Query{"games2", {}, std::string("date"), size_t(1)}).front();
    return host;
}

} // namespace bench
