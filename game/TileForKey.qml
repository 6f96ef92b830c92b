pragma ComponentBehavior: Bound
import QtQuick
import Lexaro

// The tile for one key of a board row, chosen by the key's status; any status outside the
// vocabulary, in another letter case or with spaces, draws a disabled tile.
ComponentLoader {
    id: chooser

    required property var key
    required property TypedWord word
    required property LexaroVM gameVM

    objectName: "tileForKey"

    readonly property string status: key.status === undefined ? "" : key.status

    // The tile's tap; a disabled tile has none.
    function tap() {
        const tile = item as LetterTile
        if (tile)
            tile.tap()
        const points = item as PointsLetterView
        if (points)
            points.tap()
    }

    sourceComponent: {
        switch (status) {
        case "doubled": return doubleTile
        case "trippled": return tripleTile
        case "0": return noPointsTile
        case "1":
        case "2":
        case "3": return pointsTile
        default: return disabledTile
        }
    }

    Component {
        id: doubleTile
        DoubleLetterView { letter: chooser.key.letter; word: chooser.word; gameVM: chooser.gameVM }
    }
    Component {
        id: tripleTile
        TripleLetterView { letter: chooser.key.letter; word: chooser.word; gameVM: chooser.gameVM }
    }
    Component {
        id: noPointsTile
        NoPointsLetterView { letter: chooser.key.letter; word: chooser.word; gameVM: chooser.gameVM }
    }
    Component {
        id: pointsTile
        PointsLetterView {
            letter: chooser.key.letter
            number: chooser.status
            word: chooser.word
            gameVM: chooser.gameVM
        }
    }
    Component {
        id: disabledTile
        DisabledLetterView {}
    }
}
