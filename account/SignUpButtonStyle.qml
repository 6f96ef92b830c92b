import QtQuick

ButtonLabel {
    title: "Sign Up"
}
