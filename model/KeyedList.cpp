/*
 * Turns the `values` list into rows keyed by keyOf. Each time `values` or `key` is set, update
 * brings the held rows to the new list with single-row removals, moves and insertions and in-place
 * data changes, so views keep the delegates of rows that stay. It first removes old rows that have
 * no partner in the new list, then walks the new list place by place, then trims any surplus, and
 * reports countChanged only when the size differs.
 */
#include "model/KeyedList.h"

#include <QMetaProperty>
#include <QSequentialIterable>

namespace {
constexpr int kModelDataRole = Qt::UserRole + 1;
} // namespace

// Always rebuilds and emits valuesChanged, even for an equal list; update itself reports only the
// rows that differ.
void KeyedList::setValues(const QVariant& values) {
    values_ = values;
    update();
    emit valuesChanged();
}

void KeyedList::setKey(const QString& key) {
    if (key == key_)
        return;
    key_ = key;
    update();
    emit keyChanged();
}

int KeyedList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant KeyedList::data(const QModelIndex& index, int role) const {
    if (role != kModelDataRole || !index.isValid() || index.row() >= rows_.size())
        return {};
    return rows_.at(index.row()).value;
}

QHash<int, QByteArray> KeyedList::roleNames() const {
    return {{kModelDataRole, "modelData"}};
}

// A map gives its entry under key_, an invalid QVariant when absent. A gadget gives its property
// named key_. Anything else, including a gadget without that property, is its own key, so a plain
// list of strings is keyed by the strings.
QVariant KeyedList::keyOf(const QVariant& value) const {
    if (value.typeId() == QMetaType::QVariantMap)
        return value.toMap().value(key_);
    if (const QMetaObject* gadget = value.metaType().metaObject();
        gadget && (value.metaType().flags() & QMetaType::IsGadget)) {
        const int index = gadget->indexOfProperty(key_.toUtf8().constData());
        if (index >= 0)
            return gadget->property(index).readOnGadget(value.constData());
    }
    return value;
}

void KeyedList::update() {
    QList<Row> next;
    // A value that is no sequence leaves next empty, so every held row is removed below.
    if (values_.canConvert<QVariantList>() || values_.canView<QSequentialIterable>()) {
        const QSequentialIterable items = values_.value<QSequentialIterable>();
        for (const QVariant& item : items)
            next.append(Row{keyOf(item), item});
    }
    const int before = int(rows_.size());

    // Rows whose key is gone go first, from the end; each new row pairs with one old row.
    QList<bool> paired(next.size(), false);
    QList<bool> keep(rows_.size(), false);
    for (int i = 0; i < rows_.size(); ++i) {
        for (int j = 0; j < next.size(); ++j) {
            if (!paired.at(j) && next.at(j).key == rows_.at(i).key) {
                paired[j] = true;
                keep[i] = true;
                break;
            }
        }
    }
    // Walks from the end, so each removal leaves the indices of the rows still to visit unchanged.
    for (int i = int(rows_.size()) - 1; i >= 0; --i) {
        if (keep.at(i))
            continue;
        beginRemoveRows({}, i, i);
        rows_.removeAt(i);
        endRemoveRows();
    }

    // Then, place by place: the row already there, a row moved up from further down, or a new one.
    for (int i = 0; i < next.size(); ++i) {
        const Row& target = next.at(i);
        int found = -1;
        // Searches from i on, since rows before i are already placed. Example: old keys a,b,c and
        // new c,a,d: b is removed, leaving a,c; at 0, c is found at 1 and moved up; at 1, a is in
        // place; at 2, d is inserted.
        for (int j = i; j < rows_.size(); ++j) {
            if (rows_.at(j).key == target.key) {
                found = j;
                break;
            }
        }
        if (found < 0) {
            beginInsertRows({}, i, i);
            rows_.insert(i, target);
            endInsertRows();
            continue;
        }
        if (found != i) {
            beginMoveRows({}, found, found, {}, i);
            rows_.move(found, i);
            endMoveRows();
        }
        if (!(rows_.at(i).value == target.value)) {
            rows_[i].value = target.value;
            emit dataChanged(index(i), index(i), {kModelDataRole});
        }
    }
    if (rows_.size() > next.size()) {
        beginRemoveRows({}, int(next.size()), int(rows_.size()) - 1);
        rows_.resize(next.size());
        endRemoveRows();
    }
    if (before != rows_.size())
        emit countChanged();
}
