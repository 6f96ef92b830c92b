/*
 * Answers a geolocation lookup in one of two ways: with one HTTP GET when a URL is set, or from
 * the system locale when it is not. Either way the completion runs later through the event loop in
 * context_, never inside lookup. Because context_ is the receiver, destroying the lookup also
 * drops any answer still pending. The network manager is made on the first network lookup and then
 * reused.
 */
#include "platform/GeoIpLookup.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace platform {

HttpGeoIpLookup::HttpGeoIpLookup(QUrl url) : url_(std::move(url)), context_(std::make_unique<QObject>()) {}

HttpGeoIpLookup::~HttpGeoIpLookup() = default;

QByteArray HttpGeoIpLookup::localAnswer() {
    QJsonObject answer;
    const QLocale::Territory territory = QLocale::system().territory();
    // AnyTerritory and World name no country, so the object stays empty and serializes as {}.
    if (territory != QLocale::AnyTerritory && territory != QLocale::World)
        answer.insert(QStringLiteral("country_code"), QLocale::territoryToCode(territory));
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

void HttpGeoIpLookup::lookup(GeoIpCompletion completion) {
    if (url_.isEmpty()) {
        // Queuing the call keeps the local answer as late as a network reply would be, so callers
        // see one timing in both cases.
        QMetaObject::invokeMethod(
            context_.get(), [completion] { completion(localAnswer()); }, Qt::QueuedConnection);
        return;
    }
    if (!network_)
        network_ = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(url_);
    request.setTransferTimeout(kTransferTimeoutMs);
    QNetworkReply* reply = network_->get(request);
    QObject::connect(reply, &QNetworkReply::finished, context_.get(), [reply, completion] {
        // deleteLater keeps the reply valid for the rest of this lambda, which still reads its
        // error and body.
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            completion(std::nullopt);
            return;
        }
        completion(reply->readAll());
    });
}

} // namespace platform
