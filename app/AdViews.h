#pragma once
// The app's side of the ad surfaces: the root view controller that full-screen ads are presented
// from (the app's first window), and the platform banner view behind BannerAd.qml.

#include "platform/AdService.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>
#include <memory>

// Presents full-screen content as an item laid over the whole of one window's content.
class WindowRootViewController final : public platform::RootViewController {
public:
    explicit WindowRootViewController(QQuickWindow* window) : window_(window) {}
    bool presentFullScreen(const QUrl& view, QObject* model) override;
    void dismissFullScreen(QObject* model) override;

private:
    QPointer<QQuickWindow> window_;
    QHash<QObject*, QPointer<QQuickItem>> overlays_;
};

// The root view controller of the application's first window; null when there is no window.
[[nodiscard]] std::shared_ptr<platform::RootViewController> firstWindowRootViewController();
// The same, or a new, plain controller that presents nothing when there is no window.
[[nodiscard]] std::shared_ptr<platform::RootViewController> rootViewController();

// The platform banner of one placement: created and loaded once, when the placement is complete.
class BannerAdView : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString unitID READ unitID WRITE setUnitID NOTIFY unitIDChanged)
    Q_PROPERTY(QUrl creative READ creative NOTIFY creativeChanged)
    Q_PROPERTY(QString loadedUnitID READ loadedUnitID CONSTANT)

public:
    using QObject::QObject;

    [[nodiscard]] QString unitID() const { return unitID_; }
    void setUnitID(const QString& unitID);
    [[nodiscard]] QUrl creative() const;
    // The unit id the banner was loaded with; later unitID changes do not reach it.
    [[nodiscard]] QString loadedUnitID() const;

    void classBegin() override {}
    void componentComplete() override;

signals:
    void unitIDChanged();
    void creativeChanged();

private:
    QString unitID_;
    std::unique_ptr<platform::BannerView> banner_;
};
