import QtQuick

ButtonLabel {
    title: "Change Username"
}
