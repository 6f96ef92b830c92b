pragma ComponentBehavior: Bound
import QtQuick
import Lexaro

// The verdict on the last submitted word. A popup comes into view when a verdict shows after none,
// or when the kind of popup changes; each time, it schedules the feedback's reset after the
// player's alert duration, never cancelled. A verdict of the kind already shown only updates it.
Item {
    id: popups

    required property LexaroVM gameVM

    readonly property var feedback: gameVM.model.wordFeedbackInfo
    // "", "zeroPoint", "repeat", "notSent", "word" or "notInList": the first case that holds.
    readonly property string kind: !feedback.showAlert ? ""
        : feedback.zeroPointWord ? "zeroPoint"
        : feedback.alertText === "Repeat!" ? "repeat"
        : feedback.alertText === "Not sent!" ? "notSent"
        : feedback.isAWord ? "word"
        : "notInList"
    readonly property Item popup: loader.item

    function scheduleFeedbackHide() {
        MainQueue.runAfter(gameVM.model.user.timeOfAlert, gameVM, "clearWordFeedback")
    }

    implicitWidth: 200
    implicitHeight: 60

    ComponentLoader {
        id: loader
        anchors.centerIn: parent
        sourceComponent: popups.kind === "zeroPoint" ? zeroPointPopup
            : popups.kind === "repeat" ? repeatPopup
            : popups.kind === "notSent" ? notSentPopup
            : popups.kind === "word" ? wordPopup
            : popups.kind === "notInList" ? notInListPopup
            : null
    }

    component RedPopUp: PopUPView {
        gameVM: popups.gameVM
        bGColor: Theme.bSRed
        borderColor: Theme.bSRedBorder
        textColor: Theme.bSRedText
        points: 0
        word: ""
        AppearanceAction { onAppeared: popups.scheduleFeedbackHide() }
    }

    Component {
        id: zeroPointPopup
        RedPopUp { textContent: "Zero point word!" }
    }
    Component {
        id: repeatPopup
        RedPopUp { textContent: popups.feedback.alertText }
    }
    Component {
        id: notSentPopup
        RedPopUp { textContent: popups.feedback.alertText }
    }
    Component {
        id: notInListPopup
        RedPopUp { textContent: "Not in word list!" }
    }
    Component {
        id: wordPopup
        PopUPView {
            gameVM: popups.gameVM
            bGColor: Theme.bSGreen
            borderColor: Theme.bSGreenBorder
            textColor: Theme.bSGreenText
            textContent: "A Word!"
            points: popups.feedback.points
            word: popups.feedback.word
            AppearanceAction { onAppeared: popups.scheduleFeedbackHide() }
        }
    }
}
