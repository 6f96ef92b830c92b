import QtQuick

BusyButtonLabel {
}
