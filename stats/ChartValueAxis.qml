import QtQuick
import QtCharts
import Lexaro

// A numeric chart axis over a fixed whole-number domain, in the app's dark look: grey labels in
// the app's font, whole-number ticks at multiples of a round step. Named by Qt Charts' other name for
// the type: Qt 6.4's type description lists both names under one class, and its lint keeps only this.
ValuesAxis {
    id: axis

    labelFormat: "%d"
    labelsFont: Fonts.regular(12)
    labelsColor: Theme.systemGray
    color: "#48484a"
    gridLineColor: "#2c2c2e"
    titleVisible: false
    tickType: ValuesAxis.TicksDynamic
    tickAnchor: 0
    // A 1, 2 or 5 times a power of ten, giving about five intervals over the domain.
    tickInterval: {
        const span = Math.max(1, max - min)
        const raw = span / 5
        const magnitude = Math.pow(10, Math.floor(Math.log10(raw)))
        const step = [1, 2, 5, 10].map(m => m * magnitude).find(s => s >= raw)
        return Math.max(1, Math.round(step))
    }
}
