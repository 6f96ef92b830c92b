import QtQuick
import Lexaro

// The die that asks the server for a random username.
SystemImage {
    width: 32
    height: 32
    name: "die.face.5"
    color: "white"
}
