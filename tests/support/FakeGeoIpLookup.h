#pragma once
// An IP lookup with a scripted answer, delivered later through the event loop.
//
//   FakeGeoIpLookup geo;
//   geo.setAnswer(QByteArray(R"({"country_code":"DE"})"));  // nullopt: the request fails
//   QTRY_COMPARE(geo.lookupCount(), 1);

#include "platform/GeoIpLookup.h"

#include <memory>

namespace platform {
class MainThreadPoster;
}

namespace lexaro::test {

class FakeGeoIpLookup final : public platform::GeoIpLookup {
public:
    FakeGeoIpLookup();
    ~FakeGeoIpLookup() override;
    void lookup(platform::GeoIpCompletion completion) override;
    void setAnswer(std::optional<QByteArray> body) { answer_ = std::move(body); }
    [[nodiscard]] int lookupCount() const { return count_; }

private:
    std::optional<QByteArray> answer_ = QByteArray(R"({"country_code":"US"})");
    int count_ = 0;
    std::unique_ptr<platform::MainThreadPoster> poster_;
};

} // namespace lexaro::test
