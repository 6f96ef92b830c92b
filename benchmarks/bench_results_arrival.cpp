// A finished game's results arriving from a network host, for 1,000 and 5,000 players: the app's
// document store over gRPC, the live-game view model and the post-game scoreboard (offscreen), fed
// by a loopback server that sends the host's own results document, encoded as the host sends it,
// to the latest-game query and the results listener at once. Counters: `first_frame_ms`, from the
// messages' sending to the first frame that shows the scoreboard, and `longest_stall_ms`, the
// longest the main thread went without turning its event loop or drawing in that time.
// Goals at 1,000 players: first frame within 300 ms, no stall over 50 ms.
//
//   QT_QPA_PLATFORM=offscreen build/benchmarks/bench_results_arrival --benchmark_format=json
//       --benchmark_repetitions=3
//
// With RESULTS_SHOTS=<folder>, each case also saves what the player sees once the results are in:
// results-<players>-top.png (the summary), results-<players>-scoreboard.png (scrolled to the
// scoreboard) and results-<players>-own-row.png (scrolled to the player's own row).

#include "BenchGames.h"
#include "benchmarks/QtBenchMain.h"
#include "live/LexaroVM.h"
#include "net/Wire.h"
#include "net/proto/documents.grpc.pb.h"
#include "platform/Dates.h"
#include "platform/Services.h"
#include "platform/net/NetConnection.h"
#include "platform/net/NetDocumentStore.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestServices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>
#include <grpcpp/grpcpp.h>

#include <mutex>

Q_IMPORT_QML_PLUGIN(LexaroPlugin)

namespace {

namespace pb = lexaro::net;
using lexaro::test::FakeFunctions;
using lexaro::test::TestServices;

// A game's document before and after its results, as the host writes them.
struct GameDocuments {
    std::string id;
    docs::Map before;
    docs::Map after;
};

const GameDocuments& gameDocuments(int players) {
    static std::map<int, GameDocuments> made;
    if (auto it = made.find(players); it != made.end())
        return it->second;
    bench::TempDir dir("bench_results_arrival");
    auto store = bench::openStore(dir.path());
    backend::ResultsWriter writer(*store);
    const backend::FinishedGame game = bench::storeGame(*store, 0, players);
    GameDocuments documents;
    documents.id = game.gameID;
    documents.before = *store->get("games2/" + game.gameID);
    (void)writer.writeResults(game, game.start + std::chrono::seconds(87));
    documents.after = *store->get("games2/" + game.gameID);
    return made.emplace(players, std::move(documents)).first->second;
}

// The host's Listen stream with one document: every target of it is answered with its current
// version, and publish() sends a new version to all of them; any other document is missing.
class OneDocumentHost final : public pb::Documents::Service {
public:
    OneDocumentHost(std::string path, const docs::Map& first) : path_(std::move(path)) { setDocument(first); }

    grpc::Status Listen(grpc::ServerContext*,
                        grpc::ServerReaderWriter<pb::ListenResponse, pb::ListenRequest>* stream) override {
        {
            std::lock_guard lock(mutex_);
            stream_ = stream;
        }
        pb::ListenRequest request;
        while (stream->Read(&request)) {
            std::lock_guard lock(mutex_);
            if (!request.has_add())
                continue;
            const auto& add = request.add();
            if (!add.has_query() && add.document() != path_) {
                // Any other document (the player's opt-in) is missing.
                pb::ListenResponse missing;
                missing.set_target_id(add.target_id());
                missing.mutable_document()->set_exists(false);
                stream->Write(missing);
                continue;
            }
            targets_.push_back(add);
            stream->Write(answer(add));
        }
        std::lock_guard lock(mutex_);
        stream_ = nullptr;
        return grpc::Status::OK;
    }

    void setDocument(const docs::Map& data) {
        std::string bytes;
        const bool deflated = net::encodeForListeners(docs::Value(data), &bytes);
        std::lock_guard lock(mutex_);
        document_.set_path(path_);
        document_.set_data(std::move(bytes));
        document_.set_deflated(deflated);
    }

    // Sends the document to every target.
    void publish() {
        std::lock_guard lock(mutex_);
        for (const auto& target : targets_)
            stream_->Write(answer(target));
    }

    size_t targets() {
        std::lock_guard lock(mutex_);
        return targets_.size();
    }

private:
    pb::ListenResponse answer(const pb::AddTarget& target) const {
        pb::ListenResponse response;
        response.set_target_id(target.target_id());
        if (target.has_query()) {
            auto* q = response.mutable_query();
            q->set_reset(true);
            *q->add_changed() = document_;
            q->add_order(path_);
        } else {
            auto* d = response.mutable_document();
            d->set_exists(true);
            d->set_data(document_.data());
            d->set_deflated(document_.deflated());
        }
        return response;
    }

    const std::string path_;
    std::mutex mutex_;
    grpc::ServerReaderWriter<pb::ListenResponse, pb::ListenRequest>* stream_ = nullptr;
    std::vector<pb::AddTarget> targets_;
    pb::Document document_;
};

// The app after a game it played, on the post-game screen, waiting for the results.
class Scene {
public:
    explicit Scene(const GameDocuments& game) : host_("games2/" + game.id, game.before), after_(game.after) {
        grpc::ServerBuilder builder;
        int port = 0;
        builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
        builder.SetMaxSendMessageSize(net::kMaxMessageBytes);
        builder.RegisterService(&host_);
        server_ = builder.BuildAndStart();
        QString error;
        connection_ = platform::NetConnection::open(QStringLiteral("127.0.0.1:%1").arg(port), {}, &error);
        if (!server_ || !connection_)
            qFatal("bench_results_arrival: %s", qPrintable(error));
        connection_->setSessionToken("bench");
        store_ = std::make_unique<platform::NetDocumentStore>(connection_);
        platform::services().store = store_.get();

        env_.auth.setCurrentUser(
            platform::AuthUser{QString::fromStdString(bench::playerId(0)), {}, true, false});
        const QDateTime ended = platform::toDateTime(*docs::timestampAt(game.before, "date")).addSecs(100);
        env_.functions.respond(QStringLiteral("getTime"), [ended](const auto&) {
            return FakeFunctions::Answer{
                docs::Value(docs::Map{{"time3", platform::formatIso8601Gmt(ended).toStdString()}}),
                std::nullopt};
        });
        vm_ = std::make_unique<LexaroVM>();
        view_.engine()->addImportPath(QStringLiteral("qrc:/"));
        view_.setInitialProperties({{QStringLiteral("gameVM"), QVariant::fromValue(vm_.get())}});
        view_.setSource(QUrl::fromLocalFile(QStringLiteral(RESULTS_SCENE)));
        if (view_.status() != QQuickView::Ready)
            qFatal("bench_results_arrival: %s", qPrintable(view_.errors().value(0).toString()));
        rows_ = view_.rootObject()->findChild<QQuickItem*>(QStringLiteral("scoreboardRows"));
        if (!rows_)
            qFatal("bench_results_arrival: no scoreboard in the scene");
        view_.show();

        // The game just played ended: the latest game's snapshot moves to the results and listens to them.
        vm_->editModelForTests([](LexaroModel& m) { m.isCalculatingGameStats = true; });
        vm_->listenLatestGame();
        waitFor([&] { return vm_->modelRef().moveToPostGameStats && host_.targets() == 2; });
        host_.setDocument(after_);
        renderFrame();
    }
    ~Scene() {
        view_.setSource({});
        vm_.reset();
        LexaroVM::resetModuleStateForTests();
        store_.reset();
        server_->Shutdown();
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    struct Times {
        double firstFrameMs = 0;
        double longestStallMs = 0;
    };

    Times resultsArrive() {
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longest = 0;
        const auto mark = [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        };
        bool shown = false;
        qint64 firstFrame = 0;
        QTimer ticks;
        ticks.setInterval(0);
        QObject::connect(&ticks, &QTimer::timeout, mark);
        const auto frames = QObject::connect(&view_, &QQuickWindow::frameSwapped, [&] {
            mark();
            if (!shown && !rows_->property("contentItem").value<QQuickItem*>()->childItems().isEmpty()) {
                shown = true;
                firstFrame = clock.nsecsElapsed();
            }
        });
        ticks.start();
        clock.start();
        host_.publish();
        waitFor([&] { return shown; });
        QObject::disconnect(frames);
        return Times{double(firstFrame) / 1e6, double(longest) / 1e6};
    }

    // The screen once the results are in, at the top and scrolled to the scoreboard.
    void saveShots(const QString& folder, int players) {
        auto* scroll = view_.rootObject()->findChild<QQuickItem*>(QStringLiteral("postGameScroll"));
        auto* board = view_.rootObject()->findChild<QQuickItem*>(QStringLiteral("gameLeaderBoard"));
        const auto save = [&](const char* name) {
            renderFrame();
            view_.grabWindow().save(
                QStringLiteral("%1/results-%2-%3.png").arg(folder).arg(players).arg(name));
        };
        save("top");
        scroll->setProperty(
            "contentY",
            board->mapToItem(scroll->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y());
        save("scoreboard");
        const auto& ranks = vm_->modelRef().allRanksArray;
        const auto own = std::find_if(ranks.begin(), ranks.end(), [](const allranksObj& r) {
            return r.uid == QString::fromStdString(bench::playerId(0));
        });
        const QQuickItem* row = rows_->property("contentItem").value<QQuickItem*>()->childItems().value(0);
        if (own == ranks.end() || !row)
            return;
        const double pitch = row->height() + rows_->property("spacing").toDouble();
        const double top =
            rows_->parentItem()
                ->mapToItem(scroll->property("contentItem").value<QQuickItem*>(), QPointF(0, 0))
                .y();
        scroll->setProperty("contentY", top + double(own - ranks.begin()) * pitch - scroll->height() / 2);
        save("own-row");
    }

private:
    void renderFrame() {
        bool swapped = false;
        const auto connection =
            QObject::connect(&view_, &QQuickWindow::frameSwapped, [&] { swapped = true; });
        view_.update();
        waitFor([&] { return swapped; });
        QObject::disconnect(connection);
    }
    template <typename Done> static void waitFor(Done done) {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (timer.elapsed() > 120'000)
                qFatal("bench_results_arrival: the scene did not settle");
        }
    }

    TestServices env_;
    OneDocumentHost host_;
    docs::Map after_;
    std::unique_ptr<grpc::Server> server_;
    std::shared_ptr<platform::NetConnection> connection_;
    std::unique_ptr<platform::NetDocumentStore> store_;
    std::unique_ptr<LexaroVM> vm_;
    QQuickView view_;
    QQuickItem* rows_ = nullptr;
};

void resultsArrival(benchmark::State& state) {
    const GameDocuments& game = gameDocuments(int(state.range(0)));
    double firstFrames = 0;
    double longestStall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<Scene>(game);
        state.ResumeTiming();
        const Scene::Times times = scene->resultsArrive();
        if (const QString shots = qEnvironmentVariable("RESULTS_SHOTS"); !shots.isEmpty()) {
            state.PauseTiming();
            scene->saveShots(shots, int(state.range(0)));
            state.ResumeTiming();
        }
        state.SetIterationTime(times.firstFrameMs / 1e3);
        firstFrames += times.firstFrameMs;
        longestStall = std::max(longestStall, times.longestStallMs);
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    state.counters["first_frame_ms"] = benchmark::Counter(firstFrames, benchmark::Counter::kAvgIterations);
    state.counters["longest_stall_ms"] = longestStall;
}

} // namespace

BENCHMARK(resultsArrival)
    ->Arg(1000)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char** argv) {
    return lexaro::bench::runQtBenchmarks(argc, argv);
}
