import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lexaro

// A stepper in tenths: "−" and "+" move `tenths` by one within [minimumTenths, maximumTenths], and
// `stepped()` tells each change the player made. Counting tenths as integers keeps 0.1 steps exact.
//     Stepper { tenths: Math.round(seconds * 10); onStepped: seconds = tenths / 10 }
Rectangle {
    id: stepper

    property int tenths: 1
    property int minimumTenths: 1
    property int maximumTenths: 20

    signal stepped()

    function step(by) {
        const next = Math.min(maximumTenths, Math.max(minimumTenths, tenths + by))
        if (next === tenths)
            return
        tenths = next
        stepped()
    }

    implicitWidth: 94
    implicitHeight: 32
    radius: 8
    color: "#3a3a3c"

    RowLayout {
        anchors.fill: parent
        spacing: 0

        StepperButton {
            objectName: "decrementButton"
            label: "\u2212"
            enabled: stepper.tenths > stepper.minimumTenths
            onClicked: stepper.step(-1)
        }
        Rectangle {
            Layout.preferredWidth: 1
            Layout.preferredHeight: 18
            color: "#545456"
        }
        StepperButton {
            objectName: "incrementButton"
            label: "+"
            enabled: stepper.tenths < stepper.maximumTenths
            onClicked: stepper.step(1)
        }
    }

    component StepperButton: AbstractButton {
        id: button
        property string label
        Layout.fillWidth: true
        Layout.fillHeight: true
        contentItem: Text {
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: button.label
            color: button.enabled ? Theme.primaryLabel : Theme.systemGray
            font.pixelSize: 22
        }
    }
}
