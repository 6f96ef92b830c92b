#pragma once
// Which documents a query takes, and in what order.

#include "backend/store/Store.h"
#include "docmodel/Value.h"

namespace backend::storeimpl {

inline bool equalFiltersHold(const Query& q, const docs::Map& data) {
    for (const auto& [field, value] : q.equal) {
        const docs::Value* v = docs::find(data, field);
        if (!v || !(*v == value))
            return false;
    }
    return true;
}

inline bool matchesFilters(const Query& q, const docs::Map& data) {
    return (!q.orderByDescending || docs::find(data, *q.orderByDescending)) && equalFiltersHold(q, data);
}

// Whether row `a` comes before row `b` in the query's order: (field descending, id ascending), or by id.
inline bool rowBefore(const Query& q, const Document& a, const Document& b) {
    if (q.orderByDescending) {
        const docs::Value* ka = docs::find(a.data, *q.orderByDescending);
        const docs::Value* kb = docs::find(b.data, *q.orderByDescending);
        if (*kb < *ka)
            return true;
        if (*ka < *kb)
            return false;
    }
    return a.id < b.id;
}

// Whether a document changed from `before` to `after` keeps its place among the query's rows:
// its order value is the same (ties go by id), or the query has no order but the ids'.
inline bool keepsPlace(const Query& q, const docs::Map& before, const docs::Map& after) {
    if (!q.orderByDescending)
        return true;
    const docs::Value* was = docs::find(before, *q.orderByDescending);
    const docs::Value* is = docs::find(after, *q.orderByDescending);
    return was && is && *was == *is;
}

} // namespace backend::storeimpl
