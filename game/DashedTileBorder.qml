import QtQuick
import QtQuick.Shapes

// The dashed border of the multiplier tiles. It stands for a 12-point stroke (6 drawn, 22 left out,
// square caps) centred on the tile's rounded edge and clipped to the tile: the 6-point band left
// inside, where each dash grows by its caps to 18 points with gaps of 10.
Shape {
    id: border

    property color strokeColor
    readonly property real inset: 3
    readonly property real cornerRadius: 2

    ShapePath {
        strokeColor: border.strokeColor
        strokeWidth: 6
        fillColor: "transparent"
        capStyle: ShapePath.FlatCap
        joinStyle: ShapePath.RoundJoin
        strokeStyle: ShapePath.DashLine
        // In stroke widths; the offset starts the first dash with its leading cap already drawn.
        dashPattern: [3, 10 / 6]
        dashOffset: 1

        startX: border.inset + border.cornerRadius
        startY: border.inset
        PathLine { x: border.width - border.inset - border.cornerRadius; y: border.inset }
        PathArc {
            x: border.width - border.inset; y: border.inset + border.cornerRadius
            radiusX: border.cornerRadius; radiusY: border.cornerRadius
        }
        PathLine { x: border.width - border.inset; y: border.height - border.inset - border.cornerRadius }
        PathArc {
            x: border.width - border.inset - border.cornerRadius; y: border.height - border.inset
            radiusX: border.cornerRadius; radiusY: border.cornerRadius
        }
        PathLine { x: border.inset + border.cornerRadius; y: border.height - border.inset }
        PathArc {
            x: border.inset; y: border.height - border.inset - border.cornerRadius
            radiusX: border.cornerRadius; radiusY: border.cornerRadius
        }
        PathLine { x: border.inset; y: border.inset + border.cornerRadius }
        PathArc {
            x: border.inset + border.cornerRadius; y: border.inset
            radiusX: border.cornerRadius; radiusY: border.cornerRadius
        }
    }
}
