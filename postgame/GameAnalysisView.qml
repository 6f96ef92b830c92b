import QtQuick
import QtQuick.Layouts
import Lexaro

// The post-game analysis of one player's game: seven panels, one under the other. They only show
// what the live model holds (the result list, the analysis, the best word and the board count);
// the post-game screen starts the loads. View state (definitions, the board's own word) lives as
// long as this section stays on screen.
ColumnLayout {
    id: view

    required property var allRanksArray
    required property LexaroVM gameVM
    required property string userUid

    spacing: 0

    WordsPlayedThisGame {
        objectName: "wordsPlayedThisGame"
        allRanksArray: view.allRanksArray
        userUid: view.userUid
        Layout.fillWidth: true
    }
    WordsPlayedInPreviousGames {
        objectName: "wordsPlayedInPreviousGames"
        gameVM: view.gameVM
        Layout.fillWidth: true
    }
    Top10BestPossibleWords {
        objectName: "top10BestPossibleWords"
        gameVM: view.gameVM
        topWordDef: ""
        secondWordDef: ""
        thirdWordDef: ""
        fourthWordDef: ""
        fifthWordDef: ""
        Layout.fillWidth: true
    }
    BestWordAnalysis {
        objectName: "bestWordAnalysis"
        gameVM: view.gameVM
        Layout.fillWidth: true
    }
    AugmentYourWords {
        objectName: "augmentYourWords"
        gameVM: view.gameVM
        Layout.fillWidth: true
    }
    UniqueWords {
        objectName: "uniqueWords"
        gameVM: view.gameVM
        Layout.fillWidth: true
    }
    GameBoardAnalysis {
        objectName: "gameBoardAnalysis"
        gameVM: view.gameVM
        allRanksArray: view.allRanksArray
        userUid: view.userUid
        Layout.fillWidth: true
    }
}
