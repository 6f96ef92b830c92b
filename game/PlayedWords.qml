pragma ComponentBehavior: Bound
import QtQuick
import Lexaro

// The words played in the running game, best first: the three that count as full rows, every
// further one faded, with a gap above the first faded row.
Column {
    id: list

    required property LexaroVM gameVM

    spacing: 5

    Repeater {
        // Keyed by the word, so that a new word adds one row and the others keep theirs.
        model: KeyedList { values: list.gameVM.model.playedGamesArray; key: "word" }

        Item {
            id: entry

            required property var modelData
            required property int index
            readonly property bool faded: index >= 3
            readonly property real gap: index === 3 ? Theme.standardPadding : 0

            anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
            implicitWidth: rowLoader.implicitWidth
            implicitHeight: rowLoader.implicitHeight + gap
            width: implicitWidth
            height: implicitHeight

            ComponentLoader {
                id: rowLoader
                y: entry.gap
                sourceComponent: entry.faded ? fadedRow : fullRow
            }
            Component {
                id: fullRow
                PlayedWordView { playedWordStruct: entry.modelData }
            }
            Component {
                id: fadedRow
                PlayedWordFadedView { playedWordStruct: entry.modelData }
            }
        }
    }
}
