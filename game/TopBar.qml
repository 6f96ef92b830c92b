import QtQuick
import Lexaro

// The header: the title, with the seconds left and the "Live" badge at the trailing edge and the
// players in the game at the leading edge while a game runs. Three layers centred over one
// another, then a spacer.
Item {
    id: bar

    required property LexaroVM gameVM
    required property TypedWord word

    readonly property real timeLeft: gameVM.model.gameTimeRemaining
    readonly property real players: gameVM.model.numberPlayers
    // The players symbol, or an empty text for no players layer.
    readonly property string playersSymbol: timeLeft < 1 ? ""
        : players === 1 ? "person.fill"
        : players === 2 ? "person.2.fill"
        : players >= 3 ? "person.3.fill" : ""

    implicitWidth: Math.max(titleLayer.implicitWidth, timerLayer.implicitWidth + playersLayer.implicitWidth)
    implicitHeight: layers.height + Theme.standardSpacing

    Item {
        id: layers
        width: parent.width
        height: Math.max(titleLayer.height, timerLayer.visible ? timerLayer.height : 0,
                         playersLayer.visible ? playersLayer.height : 0)

        Item {
            id: titleLayer
            implicitWidth: title.implicitWidth
            width: parent.width
            height: title.implicitHeight + Theme.standardPadding
            anchors.verticalCenter: parent.verticalCenter

            TitleName {
                id: title
                anchors.horizontalCenter: parent.horizontalCenter
                y: Theme.standardPadding
                title: "Lexaro"
            }
        }

        Item {
            id: timerLayer
            objectName: "timerLayer"
            visible: bar.timeLeft >= 1
            implicitWidth: timerStack.width
            width: parent.width
            height: timerStack.height - 5
            anchors.verticalCenter: parent.verticalCenter

            Column {
                id: timerStack
                anchors.right: parent.right
                spacing: Theme.standardSpacing

                GameTimer {
                    objectName: "gameTimer"
                    anchors.horizontalCenter: parent.horizontalCenter
                    gameVM: bar.gameVM
                    word: bar.word
                }
                Text {
                    objectName: "liveBadge"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: bar.gameVM.model.optedIn === "true"
                    text: "Live"
                    font: Fonts.bold(13)
                    rightPadding: Theme.standardPadding
                    color: Theme.bSRedText
                }
            }
        }

        Item {
            id: playersLayer
            objectName: "playersLayer"
            visible: bar.playersSymbol !== ""
            implicitWidth: playersBlock.width + 2 * Theme.standardPadding
            width: parent.width
            // The block's padding all round, then 35 points taken off below.
            height: playersBlock.height + 2 * Theme.standardPadding - 35
            anchors.verticalCenter: parent.verticalCenter

            Column {
                id: playersBlock
                x: Theme.standardPadding
                y: Theme.standardPadding
                spacing: Theme.standardSpacing

                SystemImage {
                    objectName: "playersSymbol"
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: bar.playersSymbol
                    color: Theme.systemGray
                }
                Text {
                    objectName: "playersCount"
                    anchors.horizontalCenter: parent.horizontalCenter
                    // Drawn 1 point higher than its place.
                    height: implicitHeight - 1
                    topPadding: -1
                    text: String(bar.players)
                    font: Fonts.regular(14)
                    color: Theme.systemGray
                }
            }
        }
    }
}
