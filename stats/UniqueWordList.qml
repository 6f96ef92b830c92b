import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lexaro

// One player's unique words under their initial letters, every letter's header shown even without
// words. A search keeps the section of its first letter and, in it, the words containing it.
Item {
    id: screen

    required property PastGamesVM pastGamesVM
    required property string userUid
    property string searchText: ""
    required property StatsViewModel statsVM
    required property string uid

    readonly property var shownMap: userUid === uid ? statsVM.uniqueWordList : statsVM.uniqueWordListAny
    readonly property var rows: StatsLayout.uniqueWordRows(shownMap, searchText)
    readonly property ListView listView: list

    function appear() {
        if (userUid !== uid)
            statsVM.loadUniqueWords(userUid)
    }

    function refresh() {
        statsVM.loadUniqueWords(userUid)
    }

    AppearanceAction { onAppeared: screen.appear() }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TextField {
            objectName: "searchField"
            Layout.fillWidth: true
            Layout.margins: Theme.standardSpacing
            placeholderText: "Search"
            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            text: screen.searchText
            onTextEdited: screen.searchText = text
            color: Theme.primaryLabel
            placeholderTextColor: Theme.systemGray
            leftPadding: 12
            background: Rectangle {
                implicitHeight: 36
                radius: 10
                color: "#2c2c2e"
            }
        }

        ListView {
            id: list
            objectName: "uniqueWords"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: screen.rows
            ScrollIndicator.vertical: ScrollIndicator {}

            delegate: Item {
                id: row
                required property var modelData
                width: ListView.view.width
                implicitHeight: modelData.header ? 30 : 44

                Rectangle {
                    anchors.fill: parent
                    visible: row.modelData.header
                    color: "#1c1c1e"
                }
                Text {
                    anchors { left: parent.left; leftMargin: Theme.standardPadding; verticalCenter: parent.verticalCenter }
                    text: row.modelData.text
                    textFormat: Text.PlainText
                    font.pixelSize: row.modelData.header ? 15 : 17
                    font.weight: row.modelData.header ? Font.DemiBold : Font.Normal
                    color: row.modelData.header ? Theme.systemGray : Theme.primaryLabel
                }
                Rectangle {
                    anchors { left: parent.left; right: parent.right; bottom: parent.bottom; leftMargin: Theme.standardPadding }
                    visible: !row.modelData.header
                    height: 1
                    color: "#38383a"
                }
            }
        }
    }

    PullToRefresh {
        flickable: list
        onRefresh: screen.refresh()
    }
}
