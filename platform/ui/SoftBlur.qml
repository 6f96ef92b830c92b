import QtQuick
import Qt5Compat.GraphicalEffects

// A blur of the given radius in points that lets the edges fade out (it is not opaque); used as
// an item's layer.effect. The software renderer draws no shader effects, so it shows only on a GPU.
GaussianBlur {
    property real blurRadius: 3

    deviation: blurRadius
    radius: Math.ceil(blurRadius * 3)
    samples: 2 * radius + 1
    transparentBorder: true
}
