import QtQuick

// The die's busy twin, in the same 32 by 32 place.
ActIndSignin {
    width: 32
    height: 32
    color: "white"
    shouldAnimate: true
}
