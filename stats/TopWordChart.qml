pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lexaro

// The best-word box: the best word of all time as letter tiles of their kinds, nine to a row, and
// its points in a badge. The tiles keep their tap, which types into this box's own word.
StatsBox {
    id: chart

    required property StatsViewModel statsVM
    required property string userUid
    required property string uid
    required property bool isLoaded
    // What the tiles type into; nothing shows it.
    property TypedWord word: TypedWord {}
    required property LeaderboardVM leaderboardVM
    required property LexaroVM gameVM
    required property PastGamesVM gamesVM
    required property ViewController2 ads

    readonly property var bestWord: {
        const data = statsVM.bestWordData
        return data["word"]
    }
    readonly property bool hasWord: typeof bestWord === "string" && bestWord !== ""
    readonly property int points: {
        const value = statsVM.bestWordData["points"]
        return typeof value === "number" && Number.isInteger(value) ? value : 0
    }

    Spinner {
        objectName: "progress"
        visible: !chart.isLoaded
        Layout.alignment: Qt.AlignHCenter
        Layout.margins: Theme.standardPadding
    }

    Text {
        objectName: "noWords"
        visible: chart.isLoaded && !chart.hasWord
        Layout.margins: Theme.standardPadding
        text: "No words played."
        color: "white"
        font.pixelSize: 17
    }

    ColumnLayout {
        id: bestWordColumn
        objectName: "bestWord"
        visible: chart.isLoaded && chart.hasWord
        Layout.fillWidth: true
        Layout.topMargin: 5
        spacing: Theme.standardSpacing

        // Nine equal columns across the box; a longer word continues on the next row.
        Grid {
            id: grid
            objectName: "tiles"
            Layout.fillWidth: true
            columns: 9
            spacing: Theme.standardSpacing
            readonly property real cellWidth: Math.max(10, (bestWordColumn.width - 8 * spacing) / 9)

            Repeater {
                model: {
                    void chart.statsVM.bestWordArray
                    return chart.isLoaded && chart.hasWord ? StatsLayout.bestWordTiles(chart.statsVM) : []
                }

                ComponentLoader {
                    id: cell
                    required property var modelData
                    width: grid.cellWidth
                    height: 46
                    sourceComponent: modelData.type === "trippled" ? tripleTile
                                   : modelData.type === "doubled" ? doubleTile
                                   : modelData.type === "0" ? noPointsTile : pointsTile

                    Component {
                        id: tripleTile
                        TripleLetterView2 { letter: cell.modelData.letter; word: chart.word; gameVM: chart.gameVM }
                    }
                    Component {
                        id: doubleTile
                        DoubleLetterView2 { letter: cell.modelData.letter; word: chart.word; gameVM: chart.gameVM }
                    }
                    Component {
                        id: noPointsTile
                        NoPointsLetterView2 { letter: cell.modelData.letter; word: chart.word; gameVM: chart.gameVM }
                    }
                    Component {
                        id: pointsTile
                        PointsLetterView2 {
                            letter: cell.modelData.letter
                            number: cell.modelData.type
                            word: chart.word
                            gameVM: chart.gameVM
                        }
                    }
                }
            }
        }

        Badge {
            objectName: "pointsBadge"
            Layout.alignment: Qt.AlignHCenter
            name: chart.points
            color: "white"
            textColor: "black"
            pts: true
            wordRank: 0
        }
    }
}
