import QtQuick
import QtCharts

// A chart in the app's dark look: the dark theme's axes and labels on the box's own background.
ChartView {
    theme: ChartView.ChartThemeDark
    legend.visible: false
    antialiasing: true
    margins { left: 0; right: 0; top: 8; bottom: 0 }

    // The theme paints its own backgrounds when it is applied, so these follow it.
    Component.onCompleted: {
        backgroundColor = "transparent"
        plotAreaColor = "transparent"
        dropShadowEnabled = false
    }
}
