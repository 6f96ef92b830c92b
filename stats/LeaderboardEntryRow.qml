import QtQuick
import QtQuick.Layouts
import Lexaro

// One leaderboard entry: place, flag, username and rating, on grey when `marked`.
Rectangle {
    id: entry

    // 0-based position in the leaderboard.
    required property int rowIndex
    required property leaderboardObjects row
    property bool marked: false
    property real placeWidth: 40

    implicitHeight: line.implicitHeight + 8
    color: marked ? Theme.systemGray : "transparent"

    RowLayout {
        id: line
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
        spacing: 5

        Text {
            objectName: "place"
            Layout.preferredWidth: entry.placeWidth
            horizontalAlignment: Text.AlignHCenter
            text: entry.rowIndex + 1
            font: Fonts.regular(15)
            color: "white"
        }
        FlagImage {
            Layout.preferredWidth: 25
            Layout.preferredHeight: 19
            code: Countries.countryCodeForName(entry.row.country.toLowerCase())
        }
        Text {
            objectName: "username"
            Layout.preferredWidth: 140
            leftPadding: 10
            elide: Text.ElideRight
            text: entry.row.username
            textFormat: Text.PlainText
            font: Fonts.regular(15)
            color: "white"
        }
        Text {
            objectName: "rating"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignRight
            rightPadding: 18
            text: Figures.leaderboardRating(entry.row.rating)
            font: Fonts.regular(15)
            color: "white"
        }
    }
}
