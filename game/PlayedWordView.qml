import QtQuick

// A word that counts towards the score.
PlayedWordRow {
    objectName: "PlayedWordView"
}
