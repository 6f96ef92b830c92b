pragma Singleton
import QtQuick

// "GTAmerica-Bold" and "GTAmerica-Regular" are set in the bundled Inter; sizes are in points,
// which are pixels here. Should a file fail to load, the family is empty and the default font shows.
QtObject {
    readonly property FontLoader boldLoader: FontLoader { source: "qrc:/resources/fonts/Inter-Bold.otf" }
    readonly property FontLoader regularLoader: FontLoader { source: "qrc:/resources/fonts/Inter-Regular.otf" }

    function bold(size) {
        return Qt.font({ family: boldLoader.font.family, weight: Font.Bold, pixelSize: size })
    }
    function regular(size) {
        return Qt.font({ family: regularLoader.font.family, weight: Font.Normal, pixelSize: size })
    }
    function named(name, size) {
        return name === "GTAmerica-Bold" ? bold(size) : regular(size)
    }
}
