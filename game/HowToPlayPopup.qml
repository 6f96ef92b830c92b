pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Lexaro

// The rules as a sheet, in a navigation container of its own titled "How to play", with "Done".
Item {
    id: popup

    required property LexaroVM gameVM
    // The presenting sheet's dismiss action.
    property var dismiss: function() {}

    NavigationStack {
        id: navigation
        anchors.fill: parent
        initialItem: Item {
            property string navigationTitle: "How to play"
            property Component trailingToolbar: Component {
                AbstractButton {
                    objectName: "doneButton"
                    onClicked: {
                        const close = popup.dismiss
                        close()
                    }
                    contentItem: Text {
                        text: "Done"
                        color: navigation.tint
                        font.pixelSize: 17
                    }
                }
            }

            HowToPlayContent {
                anchors.fill: parent
                gameVM: popup.gameVM
            }
        }
    }
}
