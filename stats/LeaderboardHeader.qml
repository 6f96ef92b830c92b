import QtQuick
import QtQuick.Layouts
import Lexaro

// The column titles over leaderboard rows, with the white divider under them.
ColumnLayout {
    id: header

    // The "#" column's width, which the rows below share.
    property real placeWidth: 40

    spacing: 0

    RowLayout {
        Layout.fillWidth: true
        Layout.maximumHeight: 20
        spacing: 5

        Text {
            Layout.preferredWidth: header.placeWidth
            horizontalAlignment: Text.AlignHCenter
            text: "#"
            font: Fonts.bold(17)
            color: "white"
        }
        Text {
            Layout.preferredWidth: 35
            horizontalAlignment: Text.AlignHCenter
            text: "Flag"
            font: Fonts.bold(17)
            color: "white"
        }
        Text {
            Layout.preferredWidth: 140
            leftPadding: 10
            text: "Username"
            font: Fonts.bold(17)
            color: "white"
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignRight
            rightPadding: 8
            text: "Rating"
            font: Fonts.bold(17)
            color: "white"
        }
    }

    Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 8
        Layout.bottomMargin: 10
        implicitHeight: 3
        color: "white"
    }
}
