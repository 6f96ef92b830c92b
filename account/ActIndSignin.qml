import QtQuick
import Lexaro

// The account screens' busy spinner: the toolkit's activity indicator, turning while
// `shouldAnimate` holds and still otherwise.
Spinner {
    property bool shouldAnimate: false

    running: shouldAnimate
}
