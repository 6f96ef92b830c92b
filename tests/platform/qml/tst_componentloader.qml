import QtQuick
import QtQuick.Layouts
import QtTest
import Lexaro

// The screens' loader sizes its item as Loader does: given a size, it gives it to the item and asks
// for the item's implicit size; given none, it takes the item's size.
TestCase {
    id: test
    name: "ComponentLoader"
    when: windowShown
    visible: true
    width: 400
    height: 400

    Component {
        id: natural
        Rectangle { implicitWidth: 50; implicitHeight: 20 }
    }
    Component {
        id: wider
        Rectangle { implicitWidth: 80; implicitHeight: 30 }
    }
    Component {
        id: fixedSize
        Rectangle { width: 200; height: 60 }
    }

    // A loader laid out by a column of `width`, filling it and 100 high, as a chart box holds its chart.
    Component {
        id: inColumn
        ColumnLayout {
            property alias loader: loader
            ComponentLoader {
                id: loader
                Layout.fillWidth: true
                Layout.preferredHeight: 100
            }
        }
    }
    Component {
        id: alone
        ComponentLoader {}
    }

    function test_sizedLoader_data() {
        return [
            { tag: "made while laid out", steps: [] },
            { tag: "made after the layout gave it a size", active: false, steps: ["activate"] },
            { tag: "another component", steps: ["switch"] },
            { tag: "column narrowed", steps: ["narrow"] },
            { tag: "column widened", steps: ["narrow", "widen"] },
            { tag: "item asks for more", steps: ["grow"] },
        ]
    }

    function test_sizedLoader(data) {
        failOnWarning(/polish loop/)
        const column = createTemporaryObject(inColumn, test, { width: 300 })
        const loader = column.loader
        loader.active = data.active !== false
        loader.sourceComponent = natural
        let asks = [50, 20]
        for (const step of data.steps) {
            waitForRendering(column)
            if (step === "activate") {
                loader.active = true
            } else if (step === "switch") {
                loader.sourceComponent = wider
                asks = [80, 30]
            } else if (step === "narrow") {
                column.width = 120
            } else if (step === "widen") {
                column.width = 300
            } else if (step === "grow") {
                loader.item.implicitWidth = 90
                asks = [90, 20]
            }
        }
        tryVerify(() => loader.item && loader.item.width === column.width && loader.item.height === 100)
        waitForRendering(column)
        compare(loader.item.width, column.width)
        compare(loader.item.height, 100)
        compare([loader.implicitWidth, loader.implicitHeight], asks)
        // The column asks for what its content asks for, not for the room it was last given.
        compare(column.implicitWidth, asks[0])
    }

    function test_unsizedLoader_data() {
        return [
            { tag: "implicit size", component: natural, size: [50, 20], change: "implicitHeight" },
            { tag: "fixed size", component: fixedSize, size: [200, 60], change: "height" },
        ]
    }

    function test_unsizedLoader(data) {
        const loader = createTemporaryObject(alone, test, { sourceComponent: data.component })
        compare([loader.width, loader.height], data.size)
        loader.item[data.change] = 45
        compare(loader.height, 45)
        loader.sourceComponent = wider
        compare([loader.width, loader.height], [80, 30])
    }
}
