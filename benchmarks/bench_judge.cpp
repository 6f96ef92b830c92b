// The judge's speed: analysing one board over the whole word list, judging one word, and words
// judged per second through the "submitWordThree" handler.
#include "backend/Host.h"
#include "backend/game/Board.h"
#include "backend/game/Games.h"
#include "backend/game/WordList.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace backend;

namespace {

const char* const kWordList = "/usr/share/dict/american-english";

std::shared_ptr<const WordList> words() {
    static const auto list = WordList::load(kWordList, nullptr);
    return list;
}

std::vector<Letters> boards(size_t n) {
    std::mt19937_64 rng(42);
    std::vector<Letters> all;
    for (size_t i = 0; i < n; ++i)
        all.push_back(randomLetters(rng));
    return all;
}

// Words to judge: possible ones, upper-case ones and words the board rules out, mixed.
std::vector<std::string> judgedWords(const BoardAnalysis& board, size_t n) {
    std::vector<std::string> out;
    const auto list = words();
    for (size_t i = 0; out.size() < n && i < list->size(); i += 7) {
        std::string w(list->word(i));
        if (i % 3 == 0)
            for (char& c : w)
                c = char(c - 'a' + 'A');
        out.push_back(w);
    }
    for (size_t i = 0; i < board.possibleWords().size() && out.size() < 2 * n; i += 5)
        out.push_back(board.possibleWords()[i].word);
    return out;
}

void BM_AnalyseBoard(benchmark::State& state) {
    const auto list = words();
    if (!list) {
        state.SkipWithError("no word list");
        return;
    }
    const auto letters = boards(32);
    size_t i = 0;
    for (auto _ : state) {
        BoardAnalysis board(letters[i++ % letters.size()], list);
        benchmark::DoNotOptimize(board.totalPossibleWords());
    }
    state.counters["words"] = double(list->size());
}
BENCHMARK(BM_AnalyseBoard)->Unit(benchmark::kMillisecond);

void BM_JudgeWord(benchmark::State& state) {
    const auto list = words();
    if (!list) {
        state.SkipWithError("no word list");
        return;
    }
    const BoardAnalysis board(boards(1).front(), list);
    const auto judged = judgedWords(board, 2000);
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(board.judge(judged[i++ % judged.size()]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JudgeWord)->Unit(benchmark::kMicrosecond);

void BM_SubmitThroughHandler(benchmark::State& state) {
    VirtualClock clock;
    HostOptions options;
    options.wordListPath = kWordList;
    options.schedule = false;
    options.seed = 42;
    std::string error;
    auto host = Host::start(options, clock, &error);
    if (!host) {
        state.SkipWithError(error.c_str());
        return;
    }
    host->runDue();
    const std::string uid = host->accounts().createAnonymous().account->uid;
    const auto game = host->store().query(Query{"games2", {}, {}, {}});
    const Letters letters = *lettersFromDocument(*docs::mapAt(game.front().data, "allletters"));
    const auto judged = judgedWords(BoardAnalysis(letters, words()), 2000);
    const docs::List played = {docs::Value("table"), docs::Value("chair"), docs::Value("stone")};
    std::vector<docs::Value> payloads;
    payloads.reserve(judged.size());
    for (const std::string& w : judged)
        payloads.push_back(docs::Map{{"purpose", "wordsubmissionupdated"},
                                     {"word", w},
                                     {"answerarray", played},
                                     {"answerarrayAll", docs::List{}},
                                     {"username", "someone"},
                                     {"country", "us"},
                                     {"premium", "premium"}});
    const CallContext caller{uid};
    size_t i = 0;
    for (auto _ : state) {
        CallResult r = host->functions().call("submitWordThree", caller, payloads[i++ % payloads.size()]);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SubmitThroughHandler)->Unit(benchmark::kMicrosecond);

} // namespace
