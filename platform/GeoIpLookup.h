#pragma once
// The IP-geolocation lookup: one GET whose body the caller parses. The answer always comes later
// on the main thread; nullopt on a transport error or after the 60-second transfer time-out.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace platform {

using GeoIpCompletion = std::function<void(std::optional<QByteArray> body)>;

class GeoIpLookup {
public:
    virtual ~GeoIpLookup() = default;
    virtual void lookup(GeoIpCompletion completion) = 0;
};

// With a URL: an HTTP GET to it. Without one nothing leaves the machine: the answer is built from
// the system locale's territory, {"country_code": "DE"}, or {} when the locale names none.
class HttpGeoIpLookup final : public GeoIpLookup {
public:
    explicit HttpGeoIpLookup(QUrl url);
    ~HttpGeoIpLookup() override;
    void lookup(GeoIpCompletion completion) override;

    static constexpr int kTransferTimeoutMs = 60'000;
    [[nodiscard]] static QByteArray localAnswer();

private:
    QUrl url_;
    std::unique_ptr<QNetworkAccessManager> network_; // created on first use
    std::unique_ptr<QObject> context_;
};

} // namespace platform
