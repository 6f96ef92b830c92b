import QtQuick

ButtonLabel {
    title: "Reset password"
}
