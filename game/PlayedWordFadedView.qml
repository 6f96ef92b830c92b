import QtQuick
import Lexaro

// A played word beyond the three that count, drawn faded.
PlayedWordRow {
    objectName: "PlayedWordFadedView"
    wordColor: Theme.systemGray
    pointsColor: Theme.systemGray
    rankColor: Theme.darkBG
    rankTextColor: Theme.systemGray
    rankOutlined: true
}
