import QtQuick
import Lexaro

// The profile's recent games: the signed-in player's own list, kept live elsewhere, or another
// player's, read again every time the box is shown.
RecentGameViewer {
    id: recent

    // The signed-in player's id (empty when none).
    required property string uid

    readonly property bool isOwnProfile: uid === userUid

    gameObjectsArrayAsStructs: isOwnProfile ? pastGamesVM.gameObjectsArrayAsStructs
                                            : pastGamesVM.gameObjectsArrayAsStructsAny

    AppearanceAction {
        onAppeared: if (!recent.isOwnProfile) recent.pastGamesVM.getGamesAny(recent.userUid)
    }
}
