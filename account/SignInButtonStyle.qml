import QtQuick

ButtonLabel {
    title: "Sign In"
}
