#pragma once
// The live model as QML reads it: one property and one change signal per field of LexaroModel, so
// that a read copies at most that field and a change re-evaluates only the bindings on that field.
// Reads always return the model as it stands; the change signals are coalesced: all writes within
// one turn of the event loop reach QML as at most one signal per field, and a field that ends the
// turn as it began it signals nothing. Whole numbers are published as QML numbers (double), exact
// for every value the game uses.

#include "model/LexaroModel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <type_traits>

// A field as QML reads it: by reference, or converted when QML reads it as another type.
template <class Stored, class Published>
using Read = std::conditional_t<std::is_same_v<Stored, Published>, const Stored&, Published>;

class LiveModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Reached as LexaroVM.model")
#define LEXARO_MODEL_FIELD(Stored, Published, name, initial)                                                 \
    Q_PROPERTY(Published name READ name NOTIFY name##Changed)
    LEXARO_MODEL_FIELDS(LEXARO_MODEL_FIELD)
#undef LEXARO_MODEL_FIELD

public:
    // Publishes `model`, which must outlive this object.
    explicit LiveModel(const LexaroModel& model, QObject* parent = nullptr);

    // Says that the model was written: the change signals follow in this turn of the event loop.
    void markChanged();
    // Sends the change signals now (tests, and the end of a turn).
    void notifyChanges();

#define LEXARO_MODEL_FIELD(Stored, Published, name, initial)                                                 \
    [[nodiscard]] Read<Stored, Published> name() const {                                                     \
        return Read<Stored, Published>(model_.name);                                                         \
    }
    LEXARO_MODEL_FIELDS(LEXARO_MODEL_FIELD)
#undef LEXARO_MODEL_FIELD

signals:
#define LEXARO_MODEL_FIELD(Stored, Published, name, initial) void name##Changed();
    LEXARO_MODEL_FIELDS(LEXARO_MODEL_FIELD)
#undef LEXARO_MODEL_FIELD

private:
    const LexaroModel& model_;
    LexaroModel notified_; // the model as QML last heard of it
    bool pending_ = false;
};
