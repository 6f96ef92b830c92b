pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lexaro

// The game's scoreboard: one row per result entry, in stored order, with the stored rank, flag,
// name with this game's rating change, score and best word; the viewed player's row on a dark
// background. A tap on a row opens that player's result of the game.
StandardGroupBox {
    id: board

    required property var allRanksArray
    // The screen's scroll the board sits in: only the rows in its sight are made, so that a game of
    // thousands of players shows at once. Without it every row is made.
    property Flickable viewport: null
    required property LexaroVM gameVM
    required property LeaderboardVM leaderboardVM
    required property bool isPostGameStatsOnly
    required property PastGamesVM gamesVM
    required property StatsViewModel statsVM
    required property ViewController2 ads
    required property string userUid

    // The name cell's labels for one row, one per rating-change entry that has something to show:
    // {kind: "badge" | "loading" | "plain", name, badge, badgeColor}.
    function nameLabels(row, deltas) {
        const labels = []
        for (let i = 0; i < deltas.length; ++i) {
            const d = deltas[i]
            if (d.uid === row.uid && d.newUser)
                labels.push(label("badge", row.username, "New", Theme.zintorange))
            else if (d.uid === row.uid && d.delta > 0)
                labels.push(label("badge", row.username, Figures.scoreboardChange(d.delta), Theme.systemGreen))
            else if (d.uid === row.uid && d.delta < 0)
                labels.push(label("badge", row.username, Figures.scoreboardChange(d.delta), Theme.bubbleRed))
            else if (d.uid === "loading")
                labels.push(label("loading", row.username, "", "transparent"))
            else if (d.uid === row.uid)
                labels.push(label("plain", row.username, "", "transparent"))
        }
        return labels
    }

    // The rating-change entries by player id, each with its place in the list, so that a row reads
    // only its own and the ones still loading instead of the whole list.
    readonly property var deltasByUid: {
        const byUid = new Map()
        const deltas = gameVM.deltaArray
        for (let i = 0; i < deltas.length; ++i) {
            const d = deltas[i]
            if (!byUid.has(d.uid))
                byUid.set(d.uid, [])
            byUid.get(d.uid).push({ at: i, delta: d })
        }
        return byUid
    }

    function rowDeltas(uid) {
        const own = deltasByUid.get(uid) || []
        const loading = uid === "loading" ? [] : deltasByUid.get("loading") || []
        return own.concat(loading).sort((a, b) => a.at - b.at).map(entry => entry.delta)
    }

    function label(kind, name, badge, badgeColor) {
        return { kind: kind, name: name, badge: badge, badgeColor: badgeColor }
    }

    function bestWord(row) {
        return row.highestword === "" ? "No Word" : row.highestword + ": " + row.highestwordvalue + "pts"
    }

    ColumnLayout {
        width: parent.width
        spacing: 0

        // The header.
        RowLayout {
            objectName: "scoreboardHeader"
            spacing: 0
            Layout.fillWidth: true
            Layout.maximumHeight: 20

            HeaderText { text: "#"; font: Fonts.bold(17); horizontalAlignment: Text.AlignHCenter; Layout.maximumWidth: 25; Layout.preferredWidth: 25 }
            HeaderText { text: "Flag"; horizontalAlignment: Text.AlignHCenter; Layout.maximumWidth: 35; Layout.preferredWidth: 35 }
            HeaderText { text: "User"; leftPadding: 10; Layout.preferredWidth: 88 + 10 }
            HeaderText { text: "Score"; leftPadding: 10; rightPadding: 10; Layout.preferredWidth: 45 + 20 }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 0 }
            HeaderText { text: "Best"; Layout.fillWidth: true }
        }

        // The divider.
        Rectangle {
            color: "white"
            Layout.fillWidth: true
            Layout.preferredHeight: 3
            Layout.topMargin: 8
            Layout.bottomMargin: 10
        }

        Item {
            id: rowsArea

            // The part of the rows in the viewport's sight, in the rows' own coordinates.
            readonly property real windowTop: {
                if (!board.viewport)
                    return 0
                void board.y
                void rowsArea.y
                void board.viewport.contentHeight
                const at = rowsArea.mapToItem(board.viewport.contentItem, 0, 0).y
                return Math.min(Math.max(board.viewport.contentY - at, 0), height)
            }
            readonly property real windowBottom: {
                if (!board.viewport)
                    return height
                void board.y
                void rowsArea.y
                void board.viewport.contentHeight
                const at = rowsArea.mapToItem(board.viewport.contentItem, 0, 0).y
                return Math.min(Math.max(board.viewport.contentY + board.viewport.height - at, windowTop), height)
            }

            Layout.fillWidth: true
            Layout.preferredHeight: rows.contentHeight
            implicitHeight: rows.contentHeight

            // A window onto the rows that follows the viewport; it never scrolls by itself.
            ListView {
                id: rows

                objectName: "scoreboardRows"
                interactive: false
                width: parent.width
                y: rowsArea.windowTop
                height: rowsArea.windowBottom - rowsArea.windowTop
                contentY: originY + y
                spacing: Theme.standardSpacing
                currentIndex: -1
                model: board.allRanksArray

                delegate: AbstractButton {
                    id: row

                    required property var modelData
                    readonly property bool highlighted: modelData.uid === board.userUid
                    readonly property var labels: board.nameLabels(modelData, board.rowDeltas(modelData.uid))

                    objectName: "scoreboardRow"
                    width: rows.width
                    onClicked: Navigation.pushScreen(row, "PostGameStats", {
                        gameVM: board.gameVM,
                        leaderboardVM: board.leaderboardVM,
                        gameID: modelData.gameID,
                        userUid: modelData.uid,
                        isAutoJoining: board.gameVM.model.user.autoJoin,
                        isPostGameStatsOnly: board.isPostGameStatsOnly,
                        gamesVM: board.gamesVM,
                        statsVM: board.statsVM,
                        autoJoinText: "Joining in",
                        ads: board.ads
                    })

                    background: Rectangle {
                        color: row.highlighted ? Theme.darkBG : "transparent"
                    }
                    contentItem: RowLayout {
                        spacing: 0

                        Text {
                            objectName: "rankText"
                            text: row.modelData.rank
                            font: Fonts.regular(15)
                            color: Theme.primaryLabel
                            horizontalAlignment: Text.AlignHCenter
                            rightPadding: 4
                            Layout.preferredWidth: 25 + 4
                            Layout.topMargin: 4
                            Layout.bottomMargin: 4
                        }
                        FlagImage {
                            code: Countries.countryCodeForName(row.modelData.country.toLowerCase())
                            Layout.preferredWidth: 24
                            Layout.preferredHeight: 18
                            Layout.alignment: Qt.AlignVCenter
                        }
                        ColumnLayout {
                            objectName: "nameCell"
                            spacing: 0
                            Layout.preferredWidth: 95 + 10
                            Layout.maximumWidth: 95 + 10
                            Layout.leftMargin: 0

                            Repeater {
                                model: row.labels

                                // The name gives way to the badge: it elides, the badge never does.
                                RowLayout {
                                    id: label

                                    required property var modelData
                                    readonly property bool hasBadge: modelData.kind === "badge"

                                    spacing: 0
                                    Layout.fillWidth: true
                                    Layout.leftMargin: 10
                                    Layout.maximumWidth: 95

                                    Text {
                                        objectName: "nameLabel"
                                        text: label.modelData.name
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        font: Fonts.regular(14)
                                        color: Theme.primaryLabel
                                        // Whole pixels, so a name that fits is not elided for a fraction.
                                        Layout.fillWidth: true
                                        Layout.minimumWidth: 0
                                        Layout.preferredWidth: Math.ceil(implicitWidth)
                                        Layout.maximumWidth: Math.ceil(implicitWidth)
                                        Layout.alignment: Qt.AlignBaseline
                                    }
                                    Text {
                                        visible: label.hasBadge
                                        text: " ("
                                        font: Fonts.regular(14)
                                        color: Theme.primaryLabel
                                        Layout.alignment: Qt.AlignBaseline
                                    }
                                    Text {
                                        objectName: "nameBadge"
                                        visible: label.hasBadge
                                        text: label.modelData.badge
                                        textFormat: Text.PlainText
                                        font: Fonts.bold(12)
                                        color: label.modelData.badgeColor
                                        Layout.alignment: Qt.AlignBaseline
                                    }
                                    Text {
                                        objectName: "nameBadgeEnd"
                                        visible: label.hasBadge
                                        text: ")"
                                        font: Fonts.regular(14)
                                        color: Theme.primaryLabel
                                        Layout.alignment: Qt.AlignBaseline
                                    }
                                    Spinner {
                                        objectName: "nameSpinner"
                                        visible: label.modelData.kind === "loading"
                                        Layout.leftMargin: 5
                                        Layout.preferredWidth: 16
                                        Layout.preferredHeight: 16
                                    }
                                    Item { Layout.fillWidth: true }
                                }
                            }
                        }
                        Text {
                            objectName: "scoreText"
                            text: row.modelData.score
                            font: Fonts.regular(14)
                            color: Theme.primaryLabel
                            leftPadding: 14
                            Layout.preferredWidth: 45 + 14
                        }
                        Item { Layout.fillWidth: true; Layout.minimumWidth: 0 }
                        Text {
                            objectName: "bestWordText"
                            text: board.bestWord(row.modelData)
                            textFormat: Text.PlainText
                            font: Fonts.regular(14)
                            color: row.modelData.highestword === "" ? Theme.bSRedText : Theme.primaryLabel
                            elide: Text.ElideRight
                            rightPadding: 6
                            Layout.fillWidth: true
                        }
                    }
                }
            }
        }

        Item { Layout.fillHeight: true }
    }

    component HeaderText: Text {
        font: Fonts.bold(16)
        color: Theme.primaryLabel
    }
}
