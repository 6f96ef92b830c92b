pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Lexaro

// "Best Possible Words": the first five of the board's best words. A tap on a word asks for its
// definition and shows it under the word. Each of the five positions keeps its own definition
// state, whatever word the position holds: "" (nothing asked), "loading..." (a request in flight,
// or failed: a spinner) or the delivered text. Every tap sends a request; whichever reply for a
// position arrives last decides what it shows.
AnalysisPanel {
    id: panel

    required property LexaroVM gameVM
    property string topWordDef
    property string secondWordDef
    property string thirdWordDef
    property string fourthWordDef
    property string fifthWordDef

    readonly property var analysis: gameVM.model.gameAnalysisData
    readonly property var words: analysis.topHundredWords
    readonly property var definitions: [topWordDef, secondWordDef, thirdWordDef, fourthWordDef, fifthWordDef]

    function setDefinition(position, text) {
        switch (position) {
        case 0: topWordDef = text; break
        case 1: secondWordDef = text; break
        case 2: thirdWordDef = text; break
        case 3: fourthWordDef = text; break
        case 4: fifthWordDef = text; break
        }
    }

    function lookUp(position, word) {
        setDefinition(position, "loading...")
        gameVM.getDefinition(word, definition => {
            AppShell.debugLog("Response: " + definition)
            panel.setDefinition(position, definition)
        })
    }

    title: "Best Possible Words"
    caption: "Best words this game can have"

    Spinner {
        objectName: "loadingSpinner"
        visible: !panel.analysis.isDone
        Layout.fillWidth: true
    }
    Repeater {
        model: panel.analysis.isDone ? Math.min(5, panel.words.length) : 0

        ColumnLayout {
            id: row

            required property int index
            readonly property var entry: panel.words[index]
            readonly property string definition: panel.definitions[index]

            objectName: "bestWordRow"
            spacing: Theme.standardSpacing
            Layout.fillWidth: true

            AnalysisWordRow {
                objectName: "wordLine"
                word: row.entry.word
                value: row.entry.value
                Layout.fillWidth: true

                TapHandler {
                    onTapped: panel.lookUp(row.index, row.entry.word)
                }
            }
            Spinner {
                objectName: "definitionSpinner"
                visible: row.definition === "loading..."
                Layout.alignment: Qt.AlignHCenter
            }
            WordDefinition {
                visible: row.definition !== "" && row.definition !== "loading..."
                text: row.definition
                Layout.fillWidth: true
            }
        }
    }
    Text {
        objectName: "definitionTip"
        text: "Tip: Tap a word to look up its definition (Beta)"
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        rightPadding: 2 * Theme.standardPadding
        topPadding: 6
        font: Fonts.regular(14)
        color: Theme.systemGray
        Layout.fillWidth: true
    }
}
