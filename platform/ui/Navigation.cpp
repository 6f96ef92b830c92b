#include "platform/ui/Navigation.h"

#include <QJSEngine>
#include <QQmlComponent>
#include <QQuickItem>

Navigation* Navigation::create(QQmlEngine*, QJSEngine*) {
    static Navigation* const navigation = new Navigation; // lives until the process ends
    QJSEngine::setObjectOwnership(navigation, QJSEngine::CppOwnership);
    return navigation;
}

QQuickItem* Navigation::stackOf(QQuickItem* item) {
    for (QQuickItem* p = item ? item->parentItem() : nullptr; p; p = p->parentItem()) {
        if (p->property("isNavigationStack").toBool())
            return p;
    }
    return nullptr;
}

QQuickItem* Navigation::push(QQuickItem* from, QQmlComponent* page, const QVariantMap& properties) {
    QQuickItem* const stack = stackOf(from);
    if (!stack || !page)
        return nullptr;
    QVariant pushed;
    QMetaObject::invokeMethod(stack, "push", Q_RETURN_ARG(QVariant, pushed),
                              Q_ARG(QVariant, QVariant::fromValue(page)), Q_ARG(QVariant, properties));
    return qobject_cast<QQuickItem*>(pushed.value<QObject*>());
}
