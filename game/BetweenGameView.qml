import QtQuick
import Lexaro

// What the board area shows between games: the countdown to the next one.
Item {
    id: view

    required property LexaroVM gameVM

    implicitWidth: countdown.implicitWidth
    implicitHeight: countdown.implicitHeight

    BetweenGameTimerView {
        id: countdown
        anchors.centerIn: parent
        gameVM: view.gameVM
    }
}
