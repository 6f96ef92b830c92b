/*
 * Finds the enclosing NavigationStack by walking up an item's visual parents to the first whose
 * isNavigationStack property is true, and pushes pages by calling that stack's own QML push
 * method. pushScreen first builds the screen's component from its name and keeps it on the stack,
 * then hands it to push.
 */
#include "platform/ui/Navigation.h"

#include <QDebug>
#include <QJSEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

Navigation* Navigation::create(QQmlEngine*, QJSEngine*) {
    static Navigation* const navigation = new Navigation; // lives until the process ends
    QJSEngine::setObjectOwnership(navigation, QJSEngine::CppOwnership);
    return navigation;
}

QQuickItem* Navigation::stackOf(QQuickItem* item) {
    // The walk starts at the parent, so an item that is itself a stack finds the stack around it,
    // not itself.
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
    // push is called dynamically with both arguments as QVariant; if the call fails or returns no
    // item, `pushed` holds no QQuickItem and the result is null.
    QMetaObject::invokeMethod(stack, "push", Q_RETURN_ARG(QVariant, pushed),
                              Q_ARG(QVariant, QVariant::fromValue(page)), Q_ARG(QVariant, properties));
    return qobject_cast<QQuickItem*>(pushed.value<QObject*>());
}

QQuickItem* Navigation::pushScreen(QQuickItem* from, const QString& name, const QVariantMap& properties) {
    QQuickItem* const stack = stackOf(from);
    QQmlEngine* const engine = qmlEngine(from);
    if (!stack || !engine)
        return nullptr;
    // One component per screen and stack, kept by the stack for as long as its pages may need it.
    const QString key = QStringLiteral("screen:") + name;
    // The object name among direct children finds the component an earlier push of this screen
    // made on this stack, so each screen file is loaded once per stack.
    auto* component = stack->findChild<QQmlComponent*>(key, Qt::FindDirectChildrenOnly);
    if (!component) {
        component = new QQmlComponent(engine, QUrl(QStringLiteral("qrc:/Lexaro/%1.qml").arg(name)), stack);
        component->setObjectName(key);
    }
    // A component that failed stays the stack's child under its key, so later pushes of that name
    // find it again and warn again without reloading.
    if (!component->isReady()) {
        qWarning().noquote() << "Cannot open" << name << component->errorString();
        return nullptr;
    }
    return push(from, component, properties);
}
