import QtQuick

// Emits `appeared()` every time the screen it sits in comes into view: when it is created on
// screen, when a page pushed over it is popped, and when its tab becomes current again. Place it
// anywhere inside the screen:  AppearanceAction { onAppeared: gamesVM.listenShowAds() }
Item {
    signal appeared()

    width: 0
    height: 0
    onVisibleChanged: if (visible) appeared()
    Component.onCompleted: if (visible) appeared()
}
