import QtQuick
import QtQuick.Controls
import Lexaro

// The account screens' text input: default padding inside, the secondary background, rounded.
// `secure` entry never shows or copies what is typed.
TextField {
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
    }
}
