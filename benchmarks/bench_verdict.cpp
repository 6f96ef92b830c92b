// From ENTER to the verdict on screen: the word is submitted, the server's answer and the stored
// word come back through the event loop, the live model settles, and the next frame is rendered
// (offscreen). For an accepted word with 0, 10 and 30 words already played, and for a refused word.
// Goals: median at most 16 ms (one frame) in every case; 30 words at most 1.5 times 0 words.
//
//   QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software build/benchmarks/bench_verdict
//       --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "benchmarks/QtBenchMain.h"
#include "live/LexaroVM.h"
#include "platform/Dates.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestServices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlEngine>
#include <QQuickView>
#include <benchmark/benchmark.h>

Q_IMPORT_QML_PLUGIN(LexaroPlugin)

namespace {

using lexaro::test::FakeFunctions;
using lexaro::test::TestServices;

const QString kWords = QStringLiteral("users/u1/games2/g1/words/");

// The game screen over a running game with `played` words already in, and a host that judges
// every word as accepted (7 points) or refuses it, and stores accepted ones, as the real host does.
class Scene {
public:
    Scene(int played, bool accepted) {
        env_.auth.setCurrentUser(platform::AuthUser{QStringLiteral("u1"), {}, true, false});
        docs::Map letters;
        for (char c = 'A'; c <= 'Z'; ++c)
            letters.emplace(std::string(1, c), docs::Value(int64_t(c % 4)));
        env_.store.setDocument(QStringLiteral("games2/g1"),
                               docs::Map{{"gameID", "g1"},
                                         {"date", platform::toTimestamp(env_.scheduler.now().addSecs(-10))},
                                         {"allletters", docs::Value(std::move(letters))}});
        for (int i = 0; i < played; ++i)
            storeWord(QStringLiteral("played%1").arg(i), 40 - i);
        env_.functions.respond(QStringLiteral("getTime"), [this](const auto&) { return answerNow({}); });
        env_.functions.respond(QStringLiteral("submitWordThree"),
                               [this, accepted](const std::optional<docs::Value>& data) {
                                   const docs::Map* payload = data ? data->map() : nullptr;
                                   const docs::Value* word = payload ? docs::find(*payload, "word") : nullptr;
                                   if (!word || !word->text())
                                       return answerNow({});
                                   if (accepted)
                                       storeWord(QString::fromStdString(*word->text()), 7);
                                   return answerNow(docs::Map{{"totalvalue", int64_t(accepted ? 7 : 0)},
                                                              {"isaword", accepted},
                                                              {"yourWordRank", int64_t(12)},
                                                              {"totalPossibleWords", int64_t(900)}});
                               });
        QObject::connect(&vm_, &LexaroVM::modelChanged, [this] { ++writes_; });

        view_.engine()->addImportPath(QStringLiteral("qrc:/"));
        view_.setInitialProperties({{QStringLiteral("gameVM"), QVariant::fromValue(&vm_)}});
        view_.setSource(QUrl::fromLocalFile(QStringLiteral(VERDICT_SCENE)));
        if (view_.status() != QQuickView::Ready)
            qFatal("bench_verdict: %s", qPrintable(view_.errors().value(0).toString()));
        view_.show();

        vm_.listenLatestGame();
        waitFor([&] { return vm_.modelRef().gameID == QLatin1String("g1") && !vm_.modelRef().gameLoading; });
        vm_.listenWordsPlayed(QStringLiteral("g1"));
        waitFor([&] { return vm_.modelRef().playedGamesArray.size() == played; });
        settle();
        initialWords_ = vm_.modelRef().playedGamesArray;
        renderFrame();
    }
    ~Scene() { LexaroVM::resetModuleStateForTests(); }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Submits a word as ENTER does; returns once the answer and the stored word's snapshot have
    // been applied and QML has heard of the change.
    void enter(const QString& word) {
        vm_.submitWord(word);
        waitFor([&] { return !vm_.modelRef().submitButtonIsAnimated; });
        settle();
    }

    void renderFrame() {
        bool swapped = false;
        const auto connection =
            QObject::connect(&view_, &QQuickWindow::frameSwapped, [&] { swapped = true; });
        view_.update();
        waitFor([&] { return swapped; });
        QObject::disconnect(connection);
    }

    // Back to the words played before and no popup, outside the timing.
    void undo(const QString& word) {
        env_.store.removeDocument(kWords + word);
        settle();
        vm_.editModelForTests([this](LexaroModel& m) {
            m.playedGamesArray = initialWords_;
            m.wordFeedbackInfo = wordResultStruct{};
        });
        env_.scheduler.advance(5000); // the popup's hide
        settle();
        renderFrame();
    }

private:
    FakeFunctions::Answer answerNow(docs::Map fields) {
        fields.emplace("time3", platform::formatIso8601Gmt(env_.scheduler.now()).toStdString());
        return {docs::Value(std::move(fields)), std::nullopt};
    }
    void storeWord(const QString& word, int64_t points) {
        env_.store.setDocument(kWords + word, docs::Map{{"word", word.toStdString()},
                                                        {"totalvalue", points},
                                                        {"yourWordRank", int64_t(12)},
                                                        {"totalPossibleWords", int64_t(900)}});
    }
    template <typename Done> static void waitFor(Done done) {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (timer.elapsed() > 10'000)
                qFatal("bench_verdict: the scene did not settle");
        }
    }
    // Runs the event loop until two passes in a row write nothing: every answer and snapshot on its
    // way has been applied, and QML has heard of the last write.
    void settle() {
        int quiet = 0;
        while (quiet < 2) {
            const int before = writes_;
            QCoreApplication::processEvents();
            quiet = writes_ == before ? quiet + 1 : 0;
        }
    }

    TestServices env_;
    LexaroVM vm_;
    QQuickView view_;
    QList<playedWordStruct> initialWords_;
    int writes_ = 0;
};

void verdict(benchmark::State& state, bool accepted, bool toFrame) {
    Scene scene(int(state.range(0)), accepted);
    int n = 0;
    for (auto _ : state) {
        const QString word = QStringLiteral("word%1").arg(n++);
        QElapsedTimer timer;
        timer.start();
        scene.enter(word);
        if (toFrame)
            scene.renderFrame();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        scene.undo(word);
    }
}

} // namespace

BENCHMARK_CAPTURE(verdict, accepted_to_settled, true, false)
    ->Arg(0)
    ->Arg(10)
    ->Arg(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(verdict, accepted_to_frame, true, true)
    ->Arg(0)
    ->Arg(10)
    ->Arg(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(verdict, refused_to_settled, false, false)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(verdict, refused_to_frame, false, true)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return lexaro::bench::runQtBenchmarks(argc, argv);
}
