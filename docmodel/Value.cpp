/*
 * Implements Value's comparisons, the memos kept on shared list and map nodes, and typed readers
 * for map fields. Equality and ordering compare the variant's kind first, then list or map
 * contents rather than node pointers, so two separately built equal lists are equal. Memos are
 * written only while a node has more than one owner. Each typed reader goes through find and falls
 * back to a default when the key is missing or holds another kind.
 */
#include "docmodel/Value.h"

namespace docs {

bool operator==(const Value& a, const Value& b) {
    if (a.v_.index() != b.v_.index())
        return false;
    if (const List* l = a.list()) {
        const List* r = b.list();
        // The same node means the same items, so the deep comparison is skipped.
        return l == r || *l == *r;
    }
    if (const Map* m = a.map()) {
        const Map* r = b.map();
        return m == r || *m == *r;
    }
    // Scalars compare as the variant's held values, so reals compare as doubles and a NaN is not
    // equal to itself.
    return a.v_ == b.v_;
}

bool operator<(const Value& a, const Value& b) {
    // The variant index follows Kind's order, so an integer 5 sorts before a real 1.0 because
    // Integer precedes Real.
    if (a.v_.index() != b.v_.index())
        return a.v_.index() < b.v_.index();
    if (const List* l = a.list())
        return *l < *b.list();
    if (const Map* m = a.map())
        return *m < *b.map();
    return a.v_ < b.v_;
}

long Value::owners() const {
    if (const auto* l = std::get_if<std::shared_ptr<SharedNode<List>>>(&v_))
        return l->use_count();
    if (const auto* m = std::get_if<std::shared_ptr<SharedNode<Map>>>(&v_))
        return m->use_count();
    return 1;
}

namespace {

// Callers must first check that v holds a list or map node; the map branch dereferences without
// checking.
template <class F> auto withNode(const auto& v, F f) {
    if (const auto* l = std::get_if<std::shared_ptr<SharedNode<List>>>(&v))
        return f(**l);
    const auto* m = std::get_if<std::shared_ptr<SharedNode<Map>>>(&v);
    return f(**m);
}

} // namespace

const std::string* Value::jsonMemo() const {
    if (kind() != Kind::List && kind() != Kind::Map)
        return nullptr;
    return withNode(v_, [](const auto& node) { return node.json.load(std::memory_order_acquire); });
}

void Value::setJsonMemo(std::string json) const {
    // A node held by one value can still be changed through a modifiable accessor, so nothing is
    // recorded until it is shared.
    if (owners() <= 1)
        return;
    withNode(v_, [&](const auto& node) {
        // Threads encoding the same part at once work out the same text: the first one is kept.
        auto* text = new std::string(std::move(json));
        const std::string* none = nullptr;
        // Only a swap from null installs text, so the first writer wins and a later writer deletes
        // its copy; the node deletes the kept text when it is destroyed.
        if (!node.json.compare_exchange_strong(none, text, std::memory_order_acq_rel))
            delete text;
    });
}

size_t Value::bytesMemo() const {
    if (kind() != Kind::List && kind() != Kind::Map)
        return 0;
    return withNode(v_, [](const auto& node) { return node.bytes.load(std::memory_order_relaxed); });
}

void Value::setBytesMemo(size_t bytes) const {
    if (owners() > 1)
        withNode(v_, [&](const auto& node) { node.bytes.store(bytes, std::memory_order_relaxed); });
}

const Value* find(const Map& m, std::string_view key) {
    auto it = m.find(key);
    // The map's transparent comparator lets a string_view be looked up without building a
    // std::string.
    return it == m.end() ? nullptr : &it->second;
}

std::string textOr(const Map& m, std::string_view key, const std::string& def) {
    const Value* v = find(m, key);
    // A key of another kind gives the default: with {"n": 5}, textOr(m, "n") returns def.
    return v && v->text() ? *v->text() : def;
}

int64_t integerOr(const Map& m, std::string_view key, int64_t def) {
    const Value* v = find(m, key);
    return v && v->integer() ? *v->integer() : def;
}

double realOr(const Map& m, std::string_view key, double def) {
    const Value* v = find(m, key);
    return v && v->real() ? *v->real() : def;
}

bool boolOr(const Map& m, std::string_view key, bool def) {
    const Value* v = find(m, key);
    return v && v->boolean() ? *v->boolean() : def;
}

// There is no default timestamp, so a missing or mistyped key reads as nullopt.
std::optional<Timestamp> timestampAt(const Map& m, std::string_view key) {
    const Value* v = find(m, key);
    if (v && v->timestamp())
        return *v->timestamp();
    return std::nullopt;
}

const List* listAt(const Map& m, std::string_view key) {
    const Value* v = find(m, key);
    return v ? v->list() : nullptr;
}

const Map* mapAt(const Map& m, std::string_view key) {
    const Value* v = find(m, key);
    return v ? v->map() : nullptr;
}

} // namespace docs
