pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lexaro

// "Previously Played": up to five words the player played in other games that would have scored
// well here. The first is locked (blurred, with an ad offer) once the ad-free grant of the shared
// model has expired.
AnalysisPanel {
    id: panel

    required property LexaroVM gameVM

    readonly property var analysis: gameVM.model.gameAnalysisData
    readonly property var words: analysis.wordsPlayedInOtherGames
    // Read again on every change of the live model, which moves each second.
    readonly property bool firstRowLocked: {
        void gameVM.model
        const expires = gameVM.model.skipAds.dateExpires
        return expires.getTime() - AppShell.now().getTime() < 0
    }

    title: "Previously Played"
    caption: "Words you played in other games that would have scored well"

    Spinner {
        objectName: "loadingSpinner"
        visible: !panel.analysis.isDone
        padding: Theme.standardPadding
        Layout.fillWidth: true
    }
    EmptyListMark {
        visible: panel.analysis.isDone && panel.words.length === 0
        Layout.fillWidth: true
    }
    Repeater {
        model: panel.analysis.isDone ? Math.min(5, panel.words.length) : 0

        ColumnLayout {
            id: row

            required property int index
            readonly property var entry: panel.words[index]
            readonly property bool locked: index === 0 && panel.firstRowLocked

            objectName: "previousWordRow"
            spacing: Theme.standardSpacing
            Layout.fillWidth: true

            AnalysisWordRow {
                visible: !row.locked
                word: row.entry.word
                value: row.entry.value
                Layout.fillWidth: true
            }
            RowLayout {
                objectName: "lockedWord"
                visible: row.locked
                spacing: Theme.standardSpacing
                Layout.alignment: Qt.AlignHCenter

                Text {
                    objectName: "blurredWord"
                    text: row.entry.word + ":"
                    textFormat: Text.PlainText
                    font: Fonts.regular(20)
                    color: Theme.primaryLabel
                    layer.enabled: true
                    layer.effect: SoftBlur { blurRadius: 3 }
                }
                Text {
                    text: row.entry.value + "pts"
                    textFormat: Text.PlainText
                    font: Fonts.regular(20)
                    color: Theme.primaryLabel
                }
            }
            AbstractButton {
                objectName: "unlockButton"
                visible: row.locked
                Layout.alignment: Qt.AlignHCenter
                contentItem: Row {
                    spacing: 5
                    SystemImage {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "play.tv"
                        color: Theme.systemBlue
                        pointSize: 20
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "View ad to unlock"
                        font: Fonts.bold(20)
                        color: Theme.systemBlue
                    }
                }
            }
        }
    }
}
