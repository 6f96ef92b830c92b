// Writing the results of one game with 1,000 players (goal: under 1 s), on a board over the system
// word list when it is installed.
#include "backend/Board.h"
#include "backend/Results.h"
#include "backend/Store.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

using namespace backend;
using namespace std::chrono_literals;

namespace {

constexpr int kPlayers = 1000;
constexpr int kWordsPerGame = 5;
const TimePoint kStart = TimePoint(std::chrono::seconds(1710504000)); // 2024-03-15 12:00:00 UTC

std::vector<std::string> wordList() {
    std::vector<std::string> words;
    std::ifstream in("/usr/share/dict/american-english");
    for (std::string line; std::getline(in, line);) {
        if (line.size() >= 2 && std::all_of(line.begin(), line.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
            words.push_back(line);
    }
    if (words.empty()) {
        // No system list: every three- to six-letter word over a few letters.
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

Letters boardLetters() {
    Letters letters;
    const char* disabled = "JQXZW";
    for (size_t i = 0; i < letters.size(); ++i)
        letters[i] = LetterStatus{LetterStatus::Kind::Points, int(i % 4)};
    for (const char* c = disabled; *c; ++c)
        letters[size_t(*c - 'A')] = LetterStatus{LetterStatus::Kind::Disabled, 0};
    letters['S' - 'A'] = LetterStatus{LetterStatus::Kind::Doubled, 0};
    letters['K' - 'A'] = LetterStatus{LetterStatus::Kind::Trippled, 0};
    return letters;
}

docs::Map storedLetters(const Letters& letters) {
    docs::Map out;
    for (size_t i = 0; i < letters.size(); ++i)
        out[std::string(1, char('A' + i))] = letters[i].kind == LetterStatus::Kind::Disabled
                                                 ? docs::Value("disabled")
                                                 : docs::Value(int64_t(letters[i].points));
    return out;
}

docs::Timestamp stamp(TimePoint t) {
    return docs::Timestamp{std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count()};
}

const BoardAnalysis& board() {
    static const BoardAnalysis analysis(boardLetters(), wordList());
    return analysis;
}

// Stores game `n`: 1,000 players who each played five words of the board, as submissions leave them.
FinishedGame storeGame(Store& store, int n) {
    const std::string id = "game" + std::to_string(n);
    const TimePoint start = kStart + std::chrono::minutes(2 * n);
    const auto& possible = board().possibleWords();
    std::mt19937 rng(uint32_t(n + 1));
    std::vector<Write> writes;
    writes.push_back({Write::Kind::Set, "games2/" + id,
                      docs::Map{{"gameID", id}, {"date", stamp(start)}, {"allletters", storedLetters(board().letters())}}});
    for (int p = 0; p < kPlayers; ++p) {
        const std::string uid = "player" + std::to_string(p);
        if (n == 0)
            writes.push_back({Write::Kind::Set, "users/" + uid,
                              docs::Map{{"uid", uid}, {"username", "name" + std::to_string(p)}, {"country", "us"}}});
        writes.push_back({Write::Kind::Set, "games2/" + id + "/roundscores/" + uid, docs::Map{{"optIn", true}}});
        for (int k = 0; k < kWordsPerGame; ++k) {
            const ScoredWord& w = possible[rng() % possible.size()];
            writes.push_back({Write::Kind::Set, "users/" + uid + "/games2/" + id + "/words/" + w.word,
                              docs::Map{{"word", w.word},
                                        {"totalvalue", w.value},
                                        {"yourWordRank", w.rank},
                                        {"totalPossibleWords", board().totalPossibleWords()},
                                        {"time", stamp(start + std::chrono::seconds(k + 1))}}});
        }
    }
    store.commit(std::move(writes));
    return FinishedGame{id, start, storedLetters(board().letters()), &board()};
}

void BM_ResultsNewPlayers(benchmark::State& state) {
    board();
    for (auto _ : state) {
        state.PauseTiming();
        auto store = Store::inMemory();
        FinishedGame game = storeGame(*store, 0);
        ResultsWriter writer(*store);
        state.ResumeTiming();
        writer.writeResults(game, game.start + 87s);
    }
}
BENCHMARK(BM_ResultsNewPlayers)->Unit(benchmark::kMillisecond);

void BM_ResultsNewPlayersOnDisk(benchmark::State& state) {
    board();
    const auto dir = std::filesystem::temp_directory_path() / "lexaro-bench-results";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(dir);
        std::string error;
        auto store = Store::open(dir.string(), &error);
        if (!store) {
            state.SkipWithError(error.c_str());
            break;
        }
        FinishedGame game = storeGame(*store, 0);
        ResultsWriter writer(*store);
        state.ResumeTiming();
        writer.writeResults(game, game.start + 87s);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ResultsNewPlayersOnDisk)->Unit(benchmark::kMillisecond);

// Players with twenty earlier games each: the same game is written again, which does the same work.
void BM_ResultsPlayersWithHistory(benchmark::State& state) {
    auto store = Store::inMemory();
    ResultsWriter writer(*store);
    FinishedGame game;
    for (int n = 0; n <= 20; ++n) {
        game = storeGame(*store, n);
        writer.writeResults(game, game.start + 87s);
    }
    for (auto _ : state)
        writer.writeResults(game, game.start + 87s);
}
BENCHMARK(BM_ResultsPlayersWithHistory)->Unit(benchmark::kMillisecond);

} // namespace
