/*
 * Picks the entries of one player from a result list given as the model's typed
 * QList<allranksObj>, which is scanned in place without conversion, or as a script array or any
 * list-like QVariant.
 */
#include "postgame/ResultEntries.h"

#include "model/ModelRecords.h"

#include <QJSValue>

QVariantList ResultEntries::ofPlayer(const QVariant& ranks, const QString& uid) const {
    QVariantList found;
    if (ranks.metaType() == QMetaType::fromType<QList<allranksObj>>()) {
        for (const allranksObj& entry : *static_cast<const QList<allranksObj>*>(ranks.constData())) {
            if (entry.uid == uid)
                found.append(QVariant::fromValue(entry));
        }
        return found;
    }
    const QVariantList entries = ranks.metaType() == QMetaType::fromType<QJSValue>()
                                     ? ranks.value<QJSValue>().toVariant().toList()
                                     : ranks.toList();
    for (const QVariant& entry : entries) {
        // An entry that is neither an allranksObj nor a map yields an invalid uid, which matches
        // only an empty uid.
        const QVariant entryUid = entry.metaType() == QMetaType::fromType<allranksObj>()
                                      ? QVariant(entry.value<allranksObj>().uid)
                                      : entry.toMap().value(QStringLiteral("uid"));
        if (entryUid.toString() == uid)
            found.append(entry);
    }
    return found;
}
