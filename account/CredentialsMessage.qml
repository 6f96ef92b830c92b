import QtQuick

// The one red line under the e-mail and password fields of the sign-in and sign-up screens: a wrong
// credential first, otherwise the reset hint.
FormMessage {
    required property bool isPasswordCorrect
    required property bool passwordResetFilled

    objectName: "credentialsMessage"
    visible: !isPasswordCorrect || !passwordResetFilled
    text: !isPasswordCorrect ? "Email or password incorrect"
                             : "Please enter your email address above to reset your password"
}
