// Drives every callable with arbitrary payloads, signed in or not, while the virtual clock moves
// the schedule along. A crash, a sanitizer report or an Internal answer (an escaped exception) is a
// finding.
#include "backend/Host.h"
#include "docmodel/Json.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr std::array<const char*, 13> kFunctions = {
    "getTime",        "submitWordThree",  "optInToPlay",
    "updateCountry",  "updateAutoplay",   "updateTimeWatchedAd",
    "updateUsername", "checkUsernameApp", "getRandomUsername",
    "signUp",         "getDefinition",    "statsSummaryManual",
    "personalStats"};

struct World {
    backend::VirtualClock clock;
    std::unique_ptr<backend::Host> host;
    std::string uid;

    World() {
        backend::HostOptions options;
        options.wordListPath = LEXARO_FUZZ_DATA "/words.txt";
        options.wordNetDir = LEXARO_FUZZ_DATA "/wordnet";
        options.schedule = false;
        options.seed = 1;
        options.scrypt = backend::ScryptCost{1u << 4, 8, 1};
        std::string error;
        host = backend::Host::start(options, clock, &error);
        if (!host)
            __builtin_trap();
        host->runDue();
        uid = host->accounts().createAnonymous().account->uid;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    if (size < 3)
        return 0;
    const char* function = kFunctions[data[0] % kFunctions.size()];
    const std::string caller = (data[1] & 1) ? world.uid : (data[1] & 2) ? std::string("x/y") : std::string();
    world.clock.advance(std::chrono::seconds(data[2] % 8));
    world.host->runDue();

    const std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);
    std::optional<docs::Value> payload = docs::fromJson(rest);
    if (!payload) // raw bytes as the word of a real submission, to reach the judge with any text
        payload = docs::Map{{"purpose", "wordsubmissionupdated"}, {"word", std::string(rest)}};
    const backend::CallResult result =
        world.host->functions().call(function, backend::CallContext{caller}, payload);
    if (result.error && result.error->code == backend::Code::Internal)
        __builtin_trap();
    return 0;
}
