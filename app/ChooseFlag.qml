pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Lexaro

// The flag picker: every flag of the country tables in three columns, in table order. The flags
// earned by games played appear only from their thresholds and take no place below them.
Item {
    id: picker

    required property LexaroVM gameVM
    required property StatsViewModel statsVM

    readonly property int gamesPlayed: statsVM && statsVM.statsSummary ? statsVM.statsSummary.gamesPlayed : 0
    // Rows of the tables that have a cell, in table order.
    readonly property var shownRows: Countries.flagPickerRows(gamesPlayed)
    readonly property int columns: 3

    property Component trailingToolbar: Component {
        Row {
            rightPadding: Theme.standardPadding
            FlagImage {
                objectName: "currentFlag"
                width: 40
                height: implicitHeight
                code: {
                    const user = picker.gameVM && picker.gameVM.model ? picker.gameVM.model.user : null
                    return user && user.country ? user.country.toLowerCase() : ""
                }
            }
        }
    }

    function selectFlag(row) {
        const code = Countries.countryCodes[row]
        gameVM.updateCountry(code, code)
        Haptics.medium()
    }

    // The names' size, for fitting a long word into its cell.
    FontMetrics {
        id: nameMetrics
        font.pixelSize: 17
    }

    ListView {
        id: grid
        objectName: "flagGrid"
        anchors.fill: parent
        ScrollIndicator.vertical: ScrollIndicator { active: true }

        // Made from its own file: Qt 6.4's views cannot make a header from a bound component.
        header: Qt.createComponent("ChooseFlagHeader.qml")

        // One delegate per row of three cells, so a row is as tall as its tallest name.
        model: Math.ceil(picker.shownRows.length / picker.columns)
        spacing: Theme.standardSpacing
        delegate: Row {
            id: gridRow
            required property int index
            readonly property real cellWidth: Math.max(10, (grid.width - (picker.columns - 1) * spacing) / picker.columns)
            spacing: Theme.standardSpacing

            Repeater {
                model: picker.shownRows.slice(gridRow.index * picker.columns, (gridRow.index + 1) * picker.columns)
                delegate: Column {
                    id: cell
                    required property int modelData
                    readonly property string code: Countries.countryCodes[modelData]
                    objectName: "flagCell_" + code
                    width: gridRow.cellWidth
                    padding: Theme.standardPadding
                    spacing: Theme.standardSpacing

                    FlagImage {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: cell.width - 2 * cell.padding
                        height: width * 3 / 4
                        code: cell.code
                    }
                    // Lines break between words only (the tables' no-break spaces too); a word wider
                    // than the cell makes the name just small enough for that word to fit.
                    Text {
                        id: name
                        objectName: "flagName"
                        readonly property real widestWord:
                            Math.max(1, ...text.split(/\s+/).map(word => nameMetrics.advanceWidth(word)))
                        width: cell.width - 2 * cell.padding
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: Countries.countryNames[cell.modelData].replace(/\u00A0/g, " ")
                        color: Theme.primaryLabel
                        font.pixelSize: Math.min(17, Math.floor(17 * name.width / name.widestWord))
                    }
                    TapHandler {
                        onTapped: picker.selectFlag(cell.modelData)
                    }
                }
            }
        }
    }
}
