pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtCharts
import Lexaro

// The rating box: the rating over the last games as a line, numbered by rated game, once the
// player has five rated games. Each instance sizes its window when it appears: all ratings up to
// 100, otherwise the last 100.
Item {
    id: chart

    required property string title
    property real gameNum: 1
    property real minimumSlider: 1
    property int maxLength: 100
    property int steps: 1
    required property StatsViewModel statsVM
    required property string userUid
    required property string uid
    required property bool isLoaded

    readonly property int drawnCount: Math.trunc(gameNum)
    readonly property bool hasRating: {
        const history = statsVM.ratingsToGraph
        return history.length >= 5 && history[0].number !== 0
    }
    readonly property var drawnPoints: {
        void statsVM.ratingsToGraph
        return StatsLayout.ratingChartPoints(statsVM, drawnCount)
    }
    readonly property int lowerBound: {
        void statsVM.ratingsToGraph
        return StatsLayout.ratingAxisLowerBound(statsVM, drawnCount)
    }
    readonly property int firstNumber: Math.trunc(maxLength - gameNum)

    function appear() {
        const count = statsVM.ratingsToGraph.length
        maxLength = count >= 2 ? count : 0
        if (maxLength <= 100) {
            gameNum = maxLength
        } else {
            gameNum = 100
            minimumSlider = 10
        }
    }

    implicitWidth: box.implicitWidth
    implicitHeight: box.implicitHeight

    // After the change that showed this instance has finished, so the handler sees the whole history.
    // Qt 6.4's lint takes Qt.callLater for a property of unknown kind.
    AppearanceAction { onAppeared: Qt.callLater(chart.appear) } // qmllint disable type

    StatsBox {
        id: box
        objectName: "ratingBox"
        anchors { left: parent.left; right: parent.right }
        title: "Rating over last " + chart.drawnCount + " games"

        Spinner {
            objectName: "progress"
            visible: !chart.isLoaded
            Layout.alignment: Qt.AlignHCenter
            Layout.margins: Theme.standardPadding
        }

        Text {
            objectName: "noRating"
            visible: chart.isLoaded && !chart.hasRating
            Layout.margins: Theme.standardPadding
            text: "Play 5 games to receive a rating."
            color: "white"
            font.pixelSize: 17
        }

        ComponentLoader {
            id: lineChart
            objectName: "lineChart"
            active: chart.isLoaded && chart.hasRating
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: 300

            sourceComponent: StatsChartView {
                id: view

                function fill() {
                    series.clear()
                    for (const point of chart.drawnPoints)
                        series.append(point.number, point.value)
                }

                LineSeries {
                    id: series
                    objectName: "ratingLine"
                    name: "Rating"
                    color: Theme.purpleAccent
                    width: 2
                    pointsVisible: true
                    axisX: ChartValueAxis {
                        objectName: "numberAxis"
                        titleText: "Number"
                        min: chart.firstNumber
                        max: chart.maxLength
                    }
                    axisY: ChartValueAxis {
                        objectName: "ratingAxis"
                        titleText: "Rating"
                        min: chart.lowerBound
                        max: 1000
                    }
                }

                Component.onCompleted: fill()
                Connections {
                    target: chart
                    function onDrawnPointsChanged() { view.fill() }
                }
            }
        }
    }
}
