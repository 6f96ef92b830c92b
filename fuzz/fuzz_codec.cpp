// Any bytes given to the document codec either fail to decode or decode to a value that encodes
// and decodes back to itself.
#include "docmodel/Json.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

bool hasNan(const docs::Value& v) {
    if (const double* d = v.real())
        return std::isnan(*d);
    if (const docs::List* l = v.list()) {
        for (const docs::Value& e : *l)
            if (hasNan(e))
                return true;
    }
    if (const docs::Map* m = v.map()) {
        for (const auto& [k, e] : *m)
            if (hasNan(e))
                return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto value = docs::fromJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value)
        return 0;
    const auto back = docs::fromJson(docs::toJson(*value));
    if (!back || (!hasNan(*value) && !(*back == *value)))
        __builtin_trap();
    return 0;
}
