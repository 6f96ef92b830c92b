import QtQuick

// A letter worth no points; also the tile under a points letter's bubble.
LetterTile {
    objectName: "NoPointsLetterView"
}
