import QtQuick
import Lexaro

// The flag of a country code, fitted to its aspect ratio. Only codes of the country table have an
// image; any other text shows nothing.
Image {
    property string code

    source: Countries.flagSource(code)
    fillMode: Image.PreserveAspectFit
    sourceSize.width: Math.max(1, Math.ceil(width))
}
