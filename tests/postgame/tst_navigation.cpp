/*
 * Tests Navigation::push against a small QML scene with two NavigationStack items and one item
 * outside both. A push is started from a named item with a page component and a title property.
 * From inside a stack, even when nested under a Column, exactly that stack must grow to depth two,
 * with the returned page on top and its title set. From outside every stack the call returns null
 * and both stacks stay at depth one.
 */
#include "platform/ui/Navigation.h"
#include "tests/support/TestMain.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <memory>

// A tap anywhere inside a navigation stack pushes onto that stack, and nowhere else.
class TestNavigation : public QObject {
    Q_OBJECT

private slots:
    void push_data();
    void push();
};

void TestNavigation::push_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("pushed");
    QTest::newRow("row of the root page") << QStringLiteral("row") << true;
    QTest::newRow("row nested in the inner stack") << QStringLiteral("innerRow") << true;
    QTest::newRow("outside every stack") << QStringLiteral("outside") << false;
}

void TestNavigation::push() {
    QFETCH(QString, from);
    QFETCH(bool, pushed);

    QQmlEngine engine;
    // Lets the scene's "import Lexaro" resolve from the resources.
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent scene(&engine);
    // Both stacks are set not to animate, because the test reads depth and currentItem right after
    // push without waiting.
    scene.setData(R"(
        import QtQuick
        import Lexaro
        Item {
            width: 300; height: 600
            property Component page: Item { property string title }
            Item { objectName: "outside" }
            NavigationStack {
                objectName: "outer"
                animated: false
                width: 300; height: 300
                initialItem: Item { Item { objectName: "row" } }
            }
            NavigationStack {
                objectName: "inner"
                animated: false
                y: 300; width: 300; height: 300
                initialItem: Item { Column { Item { objectName: "innerRow" } } }
            }
        })",
                  QUrl());
    // create() returns null when the scene fails to build; the pointer owns the root and deletes
    // it when the test function returns.
    std::unique_ptr<QObject> root(scene.create());
    QVERIFY2(root, qPrintable(scene.errorString()));

    auto* item = root->findChild<QQuickItem*>(from);
    QVERIFY(item);
    auto* page = root->property("page").value<QQmlComponent*>();
    QQuickItem* const top =
        Navigation::push(item, page, {{QStringLiteral("title"), QStringLiteral("Game Stats")}});

    // A page is returned exactly when a push is expected.
    QCOMPARE(top != nullptr, pushed);
    // Finds both stacks by objectName, so that the stack not holding the item can be checked too.
    const auto stacks =
        root->findChildren<QQuickItem*>(QRegularExpression(QStringLiteral("^(outer|inner)$")));
    for (QQuickItem* stack : stacks) {
        const bool holdsItem = stack->isAncestorOf(item);
        // Only the stack that holds the item gains a page; the other stays at its initial depth of
        // one.
        QCOMPARE(stack->property("depth").toInt(), holdsItem ? 2 : 1);
        if (holdsItem)
            QCOMPARE(stack->property("currentItem").value<QQuickItem*>(), top);
    }
    if (top)
        QCOMPARE(top->property("title").toString(), QStringLiteral("Game Stats"));
}

LEXARO_TEST_MAIN(TestNavigation)

#include "tst_navigation.moc"
