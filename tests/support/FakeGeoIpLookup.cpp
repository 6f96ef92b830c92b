/*
 * Counts each lookup at once and posts the body set at that moment through the main-thread poster,
 * so a later setAnswer changes only later lookups.
 */
#include "tests/support/FakeGeoIpLookup.h"

#include "platform/MainThread.h"

namespace lexaro::test {

FakeGeoIpLookup::FakeGeoIpLookup() : poster_(std::make_unique<platform::MainThreadPoster>()) {}

FakeGeoIpLookup::~FakeGeoIpLookup() = default;

void FakeGeoIpLookup::lookup(platform::GeoIpCompletion completion) {
    ++count_;
    poster_->post([completion, answer = answer_] { completion(answer); });
}

} // namespace lexaro::test
