import QtQuick

// A points tile without side insets, for reuse outside the board.
PointsLetterView {
    objectName: "PointsLetterView2"
    sideInset: 0
}
