pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Lexaro

// The rules: six paragraphs and one example tile of each kind. The example tiles are the board's
// own, with its tap under the live typing guard, but they type into `fakeWord`, which nothing shows.
Item {
    id: content

    required property LexaroVM gameVM
    readonly property TypedWord fakeWord: TypedWord {}
    property string navigationTitle: "How to Play"

    readonly property var paragraphs: [
        "Lexaro is a word game where you can play any word you can think of, provided the letters are available.",
        "Some letters are disabled, some have points, and some multiply points. Letter effects change each game at random.",
        "Score points by submitting words. ONLY letters marked with the red circle with a number have points.",
        "In this example, the letter 'C' is worth no points, but can be used to make a word.",
        "Your score is the top 3 words you played in a game. You can play 10 words, but only the top 3 count.",
        "Your rating is based on how good of words you play. The better word percents you get, the higher your rating will be."
    ]

    component Paragraph: Text {
        required property int index
        width: column.width
        text: content.paragraphs[index]
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Fonts.regular(18)
        color: Theme.primaryLabel
    }

    // A tile above its caption, centred, the row's vertical centre on theirs.
    component ExampleColumn: Column {
        default property alias tile: slot.data
        property alias caption: label.text
        property alias captionFont: label.font
        width: examples.columnWidth
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.standardSpacing

        Item {
            id: slot
            width: parent.width
            height: childrenRect.height
        }
        Text {
            id: label
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            font: Fonts.regular(12)
            color: Theme.primaryLabel
        }
    }

    Flickable {
        id: scroll
        objectName: "rulesScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 2 * Theme.standardPadding
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: column
            x: 2 * Theme.standardPadding
            y: Theme.standardPadding
            width: scroll.width - 4 * Theme.standardPadding
            spacing: 14

            Paragraph { index: 0 }
            Paragraph { index: 1 }

            Item {
                width: column.width
                height: examples.implicitHeight + 2 * Theme.standardPadding

                // Six columns sharing the width, the "Disabled" one at least 60 points wide.
                Row {
                    id: examples
                    objectName: "exampleRow"
                    readonly property real shared: (width - 5 * spacing) / 6
                    readonly property real disabledWidth: Math.max(60, shared)
                    readonly property real columnWidth: (width - 5 * spacing - disabledWidth) / 5
                    y: Theme.standardPadding
                    width: parent.width
                    spacing: Theme.standardSpacing

                    ExampleColumn {
                        caption: "1 pt"
                        PointsLetterView {
                            width: parent.width
                            letter: "W"; number: "1"; word: content.fakeWord; gameVM: content.gameVM
                        }
                    }
                    ExampleColumn {
                        caption: "3 pts"
                        PointsLetterView {
                            width: parent.width
                            letter: "L"; number: "3"; word: content.fakeWord; gameVM: content.gameVM
                        }
                    }
                    ExampleColumn {
                        caption: "0 pts"
                        NoPointsLetterView {
                            width: parent.width
                            letter: "C"; word: content.fakeWord; gameVM: content.gameVM
                        }
                    }
                    ExampleColumn {
                        caption: "Triple"
                        TripleLetterView {
                            width: parent.width
                            letter: "A"; word: content.fakeWord; gameVM: content.gameVM
                        }
                    }
                    ExampleColumn {
                        caption: "Double"
                        DoubleLetterView {
                            width: parent.width
                            letter: "Z"; word: content.fakeWord; gameVM: content.gameVM
                        }
                    }
                    ExampleColumn {
                        width: examples.disabledWidth
                        objectName: "disabledColumn"
                        caption: "Disabled"
                        captionFont: Fonts.regular(13)
                        DisabledLetterView {
                            width: parent.width
                        }
                    }
                }
            }

            Paragraph { index: 2 }
            Paragraph { index: 3 }
            Paragraph { index: 4 }
            Paragraph { index: 5 }
        }
    }
}
