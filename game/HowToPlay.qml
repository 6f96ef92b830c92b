import QtQuick
import Lexaro

// The rules as a pushed page; it is left through the navigation stack's back control.
Item {
    id: page

    required property LexaroVM gameVM
    readonly property string navigationTitle: content.navigationTitle

    HowToPlayContent {
        id: content
        anchors.fill: parent
        gameVM: page.gameVM
    }
}
