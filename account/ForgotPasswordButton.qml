import QtQuick
import QtQuick.Controls
import Lexaro

// "Forgot Password" with the alert that confirms the reset mail.
AbstractButton {
    id: button

    property bool showingAlert: false
    property string alertTitle

    signal alertDismissed()

    objectName: "forgotPasswordButton"
    contentItem: Text {
        text: "Forgot Password"
        color: Theme.purpleAccent
        font.pixelSize: 17
    }

    Alert {
        objectName: "resetSentAlert"
        isPresented: button.showingAlert && button.visible
        onDismissed: button.alertDismissed()
        title: button.alertTitle
        message: "Please check your email for a password reset link"
        buttonText: "Got it!"
    }
}
