import QtQml

// The word being typed, shared as a two-way binding: the game screen creates one and hands the
// same object to the header, the round-phase view, the board and the keys, which read and write
// its `text`. A screen that reuses tiles passes a TypedWord of its own.
QtObject {
    property string text
}
