/*
 * Sends each field's change signal at most once per event-loop turn. markChanged queues one
 * notifyChanges, which compares every field with the notified_ copy, updates the copy and signals
 * only the fields that differ.
 */
#include "model/LiveModel.h"

#include <QMetaObject>

LiveModel::LiveModel(const LexaroModel& model, QObject* parent)
    : QObject(parent), model_(model), notified_(model) {}

void LiveModel::markChanged() {
    if (pending_)
        return;
    pending_ = true;
    // Queued, so the call runs once control returns to the event loop, after this turn's writes.
    QMetaObject::invokeMethod(this, &LiveModel::notifyChanges, Qt::QueuedConnection);
}

void LiveModel::notifyChanges() {
    // Cleared first: a binding that writes the model while being told schedules the next pass.
    pending_ = false;
#define LEXARO_MODEL_FIELD(Stored, Published, name, initial)                                                 \
    if (!(model_.name == notified_.name)) {                                                                  \
        notified_.name = model_.name;                                                                        \
        emit name##Changed();                                                                                \
    }
    LEXARO_MODEL_FIELDS(LEXARO_MODEL_FIELD)
#undef LEXARO_MODEL_FIELD
}
