import QtQuick
import QtQuick.Controls
import Lexaro

// The account screens' text input: default padding inside, the secondary background, rounded,
// with an edge, so an empty field does not read as its placeholder alone (in a sheet the
// background is the sheet's own colour). `secure` entry never shows or copies what is typed.
TextField {
    id: field

    property bool secure: false
    // The form's button: Return in the field clicks it while it is enabled.
    property AbstractButton submitButton: null

    padding: Theme.standardPadding
    color: Theme.primaryLabel
    placeholderTextColor: Theme.systemGray
    font.pixelSize: 17
    echoMode: secure ? TextInput.Password : TextInput.Normal
    inputMethodHints: secure ? Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                             : Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
    onAccepted: if (submitButton && submitButton.enabled) submitButton.clicked()

    background: Rectangle {
        radius: 5
        color: Theme.secondarySystemBackground
        border.width: 1
        border.color: field.activeFocus ? Theme.purpleAccent : Qt.darker(Theme.systemGray, 1.6)
    }
}
