import QtQuick
import QtQuick.Controls
import QtTest
import Lexaro

TestCase {
    id: testCase
    name: "PlatformUi"
    when: windowShown
    visible: true
    width: 200
    height: 200

    Component { id: imageComponent; SystemImage { pointSize: 40 } }
    Component { id: buttonComponent; Button { text: "OK" } }

    function test_symbol_data() {
        return ["arrow.clockwise", "arrow.uturn.backward", "chart.bar", "chevron.forward",
                "clock.arrow.circlepath", "delete.left", "die.face.5", "gearshape.fill", "party.popper.fill",
                "pencil", "person", "person.fill", "person.2.fill", "person.3.fill", "person.circle",
                "person.crop.circle", "play.tv", "plus.slash.minus", "questionmark.app",
                "square.and.arrow.up", "square.grid.2x2", "sum", "xmark"].map(n => ({ tag: n, name: n }))
    }

    function test_symbol(data) {
        const image = createTemporaryObject(imageComponent, testCase, { name: data.name })
        verify(image.valid)
        compare(image.implicitHeight, 40)
        verify(image.implicitWidth > 0)
    }

    function test_unknownSymbolDrawsNothing_data() {
        return [
            { tag: "unknown name", name: "no.such.symbol" },
            { tag: "a file name is no symbol", name: "../icons/person-fill" },
            { tag: "empty", name: "" }
        ]
    }

    function test_unknownSymbolDrawsNothing(data) {
        if (data.name !== "")
            ignoreWarning(new RegExp("no icon for the symbol"))
        const image = createTemporaryObject(imageComponent, testCase, { name: data.name })
        verify(!image.valid)
        compare(image.implicitWidth, 0)
        compare(image.implicitHeight, 0)
    }

    function test_symbolTakesItsColour() {
        const image = createTemporaryObject(imageComponent, testCase,
                                            { name: "person.fill", color: "#ff0000", width: 40, height: 40 })
        waitForRendering(image)
        const picture = grabImage(image)
        // The figure's head, well inside the filled shape.
        const pixel = picture.pixel(20, 12)
        fuzzyCompare(pixel.r, 1, 0.05)
        fuzzyCompare(pixel.g, 0, 0.05)
        fuzzyCompare(pixel.b, 0, 0.05)
    }

    function test_paletteNames() {
        const names = ["letterGray", "DoubleBG", "DoubleBorder", "BubbleRed", "TripleBG", "TripleBorder",
                       "BSGreen", "BSGreenBorder", "BSGreenText", "BSRed", "BSRedBorder", "BSRedText",
                       "DarkBG", "DarkBGDarker", "switch", "DarkPurple", "LightPurple", "LightButton",
                       "zintorange", "PurpleAccent"]
        const seen = {}
        for (const n of names) {
            const c = Theme.named(n)
            verify(c.valid, n + " is a colour")
            seen[c.toString()] = n
        }
        compare(Object.keys(seen).length, 20, "every name has its own colour")
        compare(Theme.named("DarkBG"), Theme.darkBG)
        verify(!Theme.named("nothing").valid)
    }

    // Controls take the app's dark colour scheme, as in the app's window.
    function test_controlsAreDark() {
        const button = createTemporaryObject(buttonComponent, testCase)
        compare(button.palette.button, "#2c2c2e")
        compare(button.palette.buttonText, "#ffffff")
        compare(button.palette.highlight, "#0a84ff")
        compare(button.palette.window, "#000000")
    }
}
