pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtCharts
import Lexaro

// The most-used-words box: a bar per word for the first five stored frequencies, in stored order.
StatsBox {
    id: chart

    required property StatsViewModel statsVM
    required property string userUid
    required property string uid
    required property bool isLoaded

    readonly property var shownEntries: {
        const data = statsVM.frequencyData
        const entries = []
        for (let i = 0; i < data.length && i < 5; ++i)
            entries.push({ word: data[i].word, frequency: data[i].frequency })
        return entries
    }
    readonly property bool hasWords: statsVM.frequencyData.length > 0 && statsVM.frequencyData[0].word !== ""

    Spinner {
        objectName: "progress"
        visible: !chart.isLoaded
        Layout.alignment: Qt.AlignHCenter
        Layout.margins: Theme.standardPadding
    }

    Text {
        objectName: "noWords"
        visible: chart.isLoaded && !chart.hasWords
        Layout.margins: Theme.standardPadding
        text: "No words played."
        color: "white"
        font.pixelSize: 17
    }

    ComponentLoader {
        objectName: "barChart"
        active: chart.isLoaded && chart.hasWords
        visible: active
        Layout.fillWidth: true
        Layout.preferredHeight: 300

        sourceComponent: StatsChartView {
            BarSeries {
                objectName: "bars"
                name: "Shape Type"
                barWidth: 0.6
                axisX: BarCategoryAxis {
                    objectName: "wordAxis"
                    categories: chart.shownEntries.map(e => e.word)
                    labelsFont: Fonts.regular(12)
                    labelsColor: "white"
                    color: "#48484a"
                    gridVisible: false
                }
                axisY: ChartValueAxis {
                    objectName: "countAxis"
                    min: 0
                    max: Math.max(1, ...chart.shownEntries.map(e => e.frequency))
                }

                BarSet {
                    label: "Total Count"
                    color: Theme.purpleAccent
                    borderColor: Theme.purpleAccent
                    values: chart.shownEntries.map(e => e.frequency)
                }
            }
        }
    }
}
