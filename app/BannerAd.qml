import QtQuick
import Lexaro

// One 320 x 50 banner for `unitID`, created and loaded once; a later unitID does not reload it.
Item {
    id: bannerAd

    required property string unitID

    implicitWidth: 320
    implicitHeight: 50

    BannerAdView {
        id: platformView
        unitID: bannerAd.unitID
    }

    Image {
        objectName: "bannerImage"
        anchors.centerIn: parent
        width: 320
        height: 50
        source: platformView.creative
        fillMode: Image.PreserveAspectFit
    }
}
