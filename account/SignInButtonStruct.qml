pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Lexaro

// The anonymous player's way to an account: "Sign up for an account" opens the log-in / sign-up
// sheet. The profile keeps this box only while the player is anonymous, so a sign-up or sign-in
// takes it away and its sheet with it.
AbstractButton {
    id: box

    required property bool isAnon
    required property PastGamesVM gamesVM
    required property LexaroVM gameVM
    property bool ellpsisPresented: false
    required property string userUid
    required property StatsViewModel statsVM
    readonly property alias sheet: sheet

    objectName: "signUpBox"
    padding: 0
    background: null
    onClicked: ellpsisPresented = !ellpsisPresented

    contentItem: IconLabelBox {
        icon: "person"
        title: "Sign up for an account"
    }

    Sheet {
        id: sheet
        objectName: "signUpSheet"
        isPresented: box.ellpsisPresented
        onDismissed: box.ellpsisPresented = false
        content: Component {
            NavigationStack {
                id: logInStack
                property var dismiss: function() {}
                tint: "white"
                initialItem: LogOutStruct {
                    gamesVM: box.gamesVM
                    gameVM: box.gameVM
                    isAnon: box.isAnon
                    userUid: box.userUid
                    isPresentingConfirm: false
                    isPresentingConfirmDelete: false
                    statsVM: box.statsVM
                    dismiss: () => {
                        const close = logInStack.dismiss
                        close()
                    }
                }
            }
        }
    }
}
