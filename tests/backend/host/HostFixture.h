#pragma once
// Shared by the host's tests: cheap options over the small word list, and a store that fails or
// stops the process at a chosen write.

#include "backend/Host.h"
#include "backend/game/Games.h"
#include "backend/game/WordList.h"

#include <unistd.h>

#include <functional>
#include <string>

namespace hostfixture {

inline const std::string kData = LEXARO_HOST_TEST_DATA;

inline backend::HostOptions testOptions(const std::string& dataDir = {}) {
    backend::HostOptions o;
    o.dataDir = dataDir;
    o.wordListPath = kData + "/words.txt";
    o.wordNetDir = kData + "/wordnet";
    o.scrypt = backend::ScryptCost{1u << 4, 8, 1};
    o.schedule = false;
    o.seed = 11;
    return o;
}

// The words of the newest game's board that score.
inline std::vector<std::string> scoringWords(backend::Host& host) {
    const auto games = host.store().query(backend::Query{"games2", {}, "date", 1});
    const backend::BoardAnalysis board(
        *backend::lettersFromDocument(*docs::mapAt(games.front().data, "allletters")),
        backend::WordList::load(kData + "/words.txt", nullptr));
    std::vector<std::string> words;
    for (const backend::ScoredWord& w : board.possibleWords())
        if (w.value > 0)
            words.push_back(w.word);
    return words;
}

// What happens at the armed write: it fails as a full disk would, or the process ends at once, as
// if killed, before the write reaches the disk.
enum class Fault { None, Fail, Kill };

// Counts the host's commits once armed and applies the fault at the n-th.
struct FaultPlan {
    Fault fault = Fault::None;
    int countdown = 0;
    std::function<void(const std::vector<backend::Write>&)> seen; // every commit that goes through
    std::function<void(const backend::Query&)> queried;           // every query

    int failures = 0; // commits in a row that fail from the n-th

    void arm(Fault f, int nth, int times = 1) {
        fault = f;
        countdown = nth;
        failures = times;
    }
    backend::Status before(const std::vector<backend::Write>& writes) {
        if (fault != Fault::None && --countdown <= 0) {
            if (fault == Fault::Kill)
                ::_exit(0);
            if (--failures == 0)
                fault = Fault::None;
            return backend::Status{"No space left on device"};
        }
        if (seen)
            seen(writes);
        return {};
    }
};

class FaultyStore final : public backend::Store {
public:
    FaultyStore(std::unique_ptr<backend::Store> inner, FaultPlan& plan)
        : inner_(std::move(inner)), plan_(plan) {}
    using Store::commit;
    std::optional<docs::Map> get(const std::string& path, backend::Status* status) const override {
        return inner_->get(path, status);
    }
    std::vector<backend::Document> query(const backend::Query& q, backend::Status* status) const override {
        if (plan_.queried)
            plan_.queried(q);
        return inner_->query(q, status);
    }
    bool exists(const std::string& path) const override { return inner_->exists(path); }
    backend::Status commit(const std::vector<backend::Write>& writes) override {
        if (backend::Status s = plan_.before(writes); !s.ok())
            return s;
        return inner_->commit(writes);
    }
    ListenerId listenDocument(const std::string& path, DocumentListener l, backend::Status* status) override {
        return inner_->listenDocument(path, std::move(l), status);
    }
    ListenerId listenQuery(const backend::Query& q, QueryListener l, backend::Status* status) override {
        return inner_->listenQuery(q, std::move(l), status);
    }
    void removeListener(ListenerId id) override { inner_->removeListener(id); }

private:
    std::unique_ptr<backend::Store> inner_;
    FaultPlan& plan_;
};

inline backend::HostOptions faultyOptions(const std::string& dataDir, FaultPlan& plan) {
    backend::HostOptions o = testOptions(dataDir);
    o.wrapStore = [&plan](std::unique_ptr<backend::Store> inner) {
        return std::make_unique<FaultyStore>(std::move(inner), plan);
    };
    return o;
}

} // namespace hostfixture
