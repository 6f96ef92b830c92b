#pragma once
// The whole live game state, one value published by LexaroVM as `model`.

#include "model/LexaroModelFields.h"
#include "model/ModelRecords.h"

class LexaroModel {
    Q_GADGET
    QML_VALUE_TYPE(lexaroModel)
#define LEXARO_MODEL_FIELD(Stored, Published, name, initial) Q_PROPERTY(Stored name MEMBER name)
    LEXARO_MODEL_FIELDS(LEXARO_MODEL_FIELD)
#undef LEXARO_MODEL_FIELD
public:
    LexaroModel();

    // Rebuilds the three rows with every letter "disabled"; the letter maps stay.
    void resetKeyboard();
    // Stores `letters` as allLetters and rebuilds the rows from it; a map lacking one of "A" to "Z"
    // changes nothing.
    void setKeyboard(const QVariantMap& letters);

#define LEXARO_MODEL_FIELD(Stored, Published, name, initial) Stored name = initial;
    LEXARO_MODEL_FIELDS(LEXARO_MODEL_FIELD)
#undef LEXARO_MODEL_FIELD

    friend bool operator==(const LexaroModel&, const LexaroModel&) = default;
};

// The board's rows, in keyboard order.
inline constexpr const char* kKeyboardRow1 = "QWERTYUIOP";
inline constexpr const char* kKeyboardRow2 = "ASDFGHJKL";
inline constexpr const char* kKeyboardRow3 = "ZXCVBNM";

// One row of keys for `letters` (letter to status text), each key with a fresh id; a letter the
// map lacks is drawn "disabled".
[[nodiscard]] QList<letterKey> buildKeyRow(const char* rowLetters, const QVariantMap& letters);
