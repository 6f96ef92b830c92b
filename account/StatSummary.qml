import QtQuick
import Qt5Compat.GraphicalEffects
import Lexaro

// One statistic tile of the profile, 140 x 80: a symbol, the title and the number the title names,
// from the signed-in player's record on the own profile and from the loaded summary otherwise.
// Every time it is shown it asks for the shown player's summary.
Item {
    id: tile

    required property PastGamesVM pastGamesVM
    required property LexaroVM gameVM
    required property LeaderboardVM leaderboardVM
    required property StatsViewModel statsVM
    required property string stat
    required property string image
    required property string userUid
    required property string uid

    readonly property bool isOwnProfile: uid === userUid
    readonly property string statValue: {
        const own = isOwnProfile
        const user = gameVM.model.user
        const summary = statsVM.statsSummary
        switch (stat) {
        case "Rating": return Figures.profileRating(own ? user.rating : summary.rating)
        case "Rank": return Figures.ordinal(own ? user.rank : summary.rank)
        case "Total Games": return String(own ? user.gamesPlayed : summary.gamesPlayed)
        case "Unique Words": return String(own ? user.uniqueWords : summary.uniqueWords)
        }
        return ""
    }

    implicitWidth: 140
    implicitHeight: 80

    // Loads each time the tile comes into view. A tile is a button's content, placed in its screen
    // only after it is complete, so its first showing is checked once it is in place (if the tile
    // is still there).
    onVisibleChanged: if (visible) statsVM.loadStatsSummary(userUid)
    // Qt 6.4's lint takes Qt.callLater for a property of unknown kind.
    Component.onCompleted: Qt.callLater(() => { if (tile && tile.visible) tile.statsVM.loadStatsSummary(tile.userUid) }) // qmllint disable type

    // Drawn beside the card rather than as its layer, so the software renderer, which draws no
    // shader effects, still draws the card.
    DropShadow {
        objectName: "tileShadow"
        anchors.fill: card
        source: card
        radius: 1
        samples: 3
        horizontalOffset: 0
        verticalOffset: 0
        color: Qt.rgba(0, 0, 0, 0.33)
        transparentBorder: true
    }
    Rectangle {
        id: card
        anchors.fill: parent
        radius: 14
        color: Theme.darkBG
    }

    Row {
        anchors.centerIn: parent
        spacing: Theme.standardSpacing

        SystemImage {
            anchors.verticalCenter: parent.verticalCenter
            name: tile.image
            color: Theme.zintorange
            height: 25
            width: 25
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 1
            Text {
                text: tile.stat
                font: Fonts.regular(13)
                color: Theme.primaryLabel
            }
            Text {
                objectName: "statValue"
                visible: text !== ""
                text: tile.statValue
                font: Fonts.bold(tile.stat === "Rating" || tile.stat === "Rank" ? 19 : 21)
                color: Theme.primaryLabel
            }
        }
    }
}
