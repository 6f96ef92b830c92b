/*
 * Lets full-screen ads appear as QML overlays on a window, and backs the BannerAd placement with a
 * platform banner. rootViewController picks the first Quick window that has content, or else a
 * controller that refuses to present. A WindowRootViewController keeps one overlay per model in
 * overlays_; presentFullScreen creates it and dismissFullScreen removes it. BannerAdView creates
 * and loads its banner once, when QML completes it, and forwards creative changes as a signal.
 */
#include "app/AdViews.h"

#include "platform/Services.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

namespace {

// A controller with no window behind it.
class PlainViewController final : public platform::RootViewController {
public:
    bool presentFullScreen(const QUrl&, QObject*) override { return false; }
    void dismissFullScreen(QObject*) override {}
};

// Searches the child items depth-first and returns the first engine found; null when no item has
// one.
QQmlEngine* engineOf(QQuickItem* item) {
    if (QQmlEngine* engine = qmlEngine(item))
        return engine;
    for (QQuickItem* child : item->childItems())
        if (QQmlEngine* engine = engineOf(child))
            return engine;
    return nullptr;
}

QQmlEngine* engineOf(QQuickWindow* window) {
    if (QQmlEngine* engine = qmlEngine(window))
        return engine;
    return window->contentItem() ? engineOf(window->contentItem()) : nullptr;
}

} // namespace

bool WindowRootViewController::presentFullScreen(const QUrl& view, QObject* model) {
    // A model that still has a live overlay is refused; an entry whose overlay was already deleted
    // reads as null and lets a new one be made.
    if (!window_ || !window_->contentItem() || overlays_.value(model))
        return false;
    QQmlEngine* engine = engineOf(window_);
    if (!engine)
        return false;
    QQmlComponent component(engine, view, QQmlComponent::PreferSynchronous);
    // When the component is not ready, through an error or because it is still loading,
    // beginCreate gives null, the cast fails and false is returned.
    QObject* created = component.beginCreate(engine->rootContext());
    auto* overlay = qobject_cast<QQuickItem*>(created);
    if (!overlay) {
        delete created;
        return false;
    }
    // Set between beginCreate and completeCreate so the overlay's "ad" already holds the model
    // when its bindings first run.
    component.setInitialProperties(overlay, {{QStringLiteral("ad"), QVariant::fromValue(model)}});
    // C++ ownership keeps the engine's garbage collector off the overlay, so its lifetime rests on
    // its QObject parent and on dismissFullScreen.
    QQmlEngine::setObjectOwnership(overlay, QQmlEngine::CppOwnership);
    overlay->setParent(window_->contentItem());
    // setParent ties the overlay's lifetime to the content item, and setParentItem makes it draw
    // over the window's content.
    overlay->setParentItem(window_->contentItem());
    component.completeCreate();
    overlays_.insert(model, overlay);
    return true;
}

void WindowRootViewController::dismissFullScreen(QObject* model) {
    // The overlay may be the caller (its own close button): delete it after this turn.
    if (QPointer<QQuickItem> overlay = overlays_.take(model))
        overlay->deleteLater();
}

// Each call makes a new controller, so overlays presented through one controller are not known to
// another.
std::shared_ptr<platform::RootViewController> firstWindowRootViewController() {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (auto* quickWindow = qobject_cast<QQuickWindow*>(window);
            quickWindow && quickWindow->contentItem())
            return std::make_shared<WindowRootViewController>(quickWindow);
    }
    return nullptr;
}

std::shared_ptr<platform::RootViewController> rootViewController() {
    if (auto root = firstWindowRootViewController())
        return root;
    return std::make_shared<PlainViewController>();
}

void BannerAdView::setUnitID(const QString& unitID) {
    // An unchanged id emits nothing.
    if (unitID_ == unitID)
        return;
    unitID_ = unitID;
    emit unitIDChanged();
}

QUrl BannerAdView::creative() const {
    return banner_ ? banner_->creative() : QUrl();
}

QString BannerAdView::loadedUnitID() const {
    return banner_ ? banner_->adUnitID() : QString();
}

void BannerAdView::componentComplete() {
    platform::AdService* ads = platform::services().ads;
    // With no ad service the banner stays null, and creative and loadedUnitID read empty.
    if (!ads)
        return;
    banner_ = ads->makeBannerView(platform::AdService::kBannerSize);
    // The unit id and root controller are set before load, so the request uses the id QML held at
    // completion.
    banner_->setAdUnitID(unitID_);
    banner_->setRootViewController(rootViewController());
    banner_->setCreativeChangedHandler([this] { emit creativeChanged(); });
    banner_->load(platform::AdRequest{});
}
