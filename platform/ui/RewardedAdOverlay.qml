import QtQuick
import QtQuick.Controls
import Lexaro

// The local rewarded ad: a house ad over the whole window that counts down to the reward. `ad` is
// the ad being shown (secondsRemaining, rewardEarned, close()); closing early forfeits the reward.
Rectangle {
    id: overlay

    // The ad service's own object, not a QML type, so its members are looked up at run time.
    required property var ad

    anchors.fill: parent
    z: 100000
    color: "#121116"

    // Nothing under the ad takes a tap while it is shown.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
    }

    Text {
        anchors { left: parent.left; top: parent.top; leftMargin: 16; topMargin: 16 }
        text: "Ad"
        color: Theme.systemGray
        font: Fonts.bold(13)
    }

    AbstractButton {
        objectName: "closeButton"
        anchors { right: parent.right; top: parent.top; rightMargin: 12; topMargin: 10 }
        width: 32
        height: 32
        onClicked: overlay.ad.close()
        background: Rectangle {
            radius: 16
            color: "#3a3a3f"
        }
        contentItem: Item {
            SystemImage {
                anchors.centerIn: parent
                name: "xmark"
                color: "white"
                pointSize: 14
            }
        }
    }

    component HouseTile: Rectangle {
        property string letter
        property color fill: Theme.letterGray
        property color edge: "transparent"
        width: 44
        height: 50
        radius: 6
        color: fill
        border.color: edge
        border.width: 2
        Text {
            anchors.centerIn: parent
            text: parent.letter
            color: "white"
            font: Fonts.bold(24)
        }
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 320)
        spacing: 18

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            HouseTile { letter: "W" }
            HouseTile { letter: "O"; fill: Theme.doubleBG; edge: Theme.doubleBorder }
            HouseTile { letter: "R" }
            HouseTile { letter: "D"; fill: Theme.tripleBG; edge: Theme.tripleBorder }
            HouseTile { letter: "S" }
        }

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Lexaro"
            color: "white"
            font: Fonts.bold(34)
        }

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "A new board every two minutes. Play every game without ads for a while: watch to the end."
            color: "#c7c2d9"
            font: Fonts.regular(17)
        }

        Text {
            objectName: "countdownText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: overlay.ad.rewardEarned ? "Reward earned" : "Reward in " + overlay.ad.secondsRemaining + " s"
            color: Theme.purpleAccent
            font: Fonts.bold(20)
        }
    }
}
