#pragma once
// Document values shared by the app and the local game host: null, bool, int64, double, text,
// timestamp, list and map. Integers and reals stay distinct everywhere.
//
// Lists and maps are shared between copies and copied on the first change through a modifiable
// accessor, so copying a large document costs the same as copying its top level. A shared list or
// map is never changed, so copies may be read on several threads at once; what is worked out from
// one (its JSON text, its memory) can be kept with it while it is shared (see the memos below).

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace docs {

// Microseconds since the Unix epoch, UTC.
struct Timestamp {
    int64_t micros = 0;
    [[nodiscard]] static Timestamp fromMillis(int64_t ms) { return Timestamp{ms * 1000}; }
    [[nodiscard]] int64_t millis() const { return micros / 1000; }
    friend auto operator<=>(const Timestamp&, const Timestamp&) = default;
};

class Value;
using List = std::vector<Value>;
using Map = std::map<std::string, Value, std::less<>>;
template <class T> struct SharedNode;

class Value {
public:
    enum class Kind { Null, Bool, Integer, Real, Text, Time, List, Map };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(int64_t(i)) {}
    Value(int64_t i) : v_(i) {}
    Value(double d) : v_(d) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(Timestamp t) : v_(t) {}
    Value(docs::List l);
    Value(docs::Map m);

    [[nodiscard]] Kind kind() const { return Kind(v_.index()); }
    [[nodiscard]] bool isNull() const { return kind() == Kind::Null; }

    // Typed access: a pointer to the held value, or nullptr when the value is of another kind.
    [[nodiscard]] const bool* boolean() const { return std::get_if<bool>(&v_); }
    [[nodiscard]] const int64_t* integer() const { return std::get_if<int64_t>(&v_); }
    [[nodiscard]] const double* real() const { return std::get_if<double>(&v_); }
    [[nodiscard]] const std::string* text() const { return std::get_if<std::string>(&v_); }
    [[nodiscard]] const Timestamp* timestamp() const { return std::get_if<Timestamp>(&v_); }
    [[nodiscard]] const docs::List* list() const { return shared<docs::List>(); }
    [[nodiscard]] const docs::Map* map() const { return shared<docs::Map>(); }
    // The modifiable forms first give this value a list or map of its own when it shares one.
    [[nodiscard]] docs::List* list() { return owned<docs::List>(); }
    [[nodiscard]] docs::Map* map() { return owned<docs::Map>(); }
    // How many values share this one's list or map (1 for every other kind): a share of its memory.
    [[nodiscard]] long owners() const;

    // Memos of a list or map: what an encoder or a memory count worked out from it, kept with it.
    // Set only while it is shared (so it cannot change any more), cleared when a modifiable accessor
    // is used; unset (null, 0) for every other kind.
    // The text stays valid while this value holds the list or map unchanged. Reading a memo takes
    // no lock and writes nothing, so threads encoding the same shared parts do not contend.
    [[nodiscard]] const std::string* jsonMemo() const;
    void setJsonMemo(std::string json) const;
    [[nodiscard]] size_t bytesMemo() const;
    void setBytesMemo(size_t bytes) const;

    friend bool operator==(const Value& a, const Value& b);
    // Orders values for queries: by kind first, then by value (reals and integers compare as kinds apart).
    friend bool operator<(const Value& a, const Value& b);

private:
    template <class T> [[nodiscard]] const T* shared() const;
    template <class T> [[nodiscard]] T* owned();

    std::variant<std::monostate, bool, int64_t, double, std::string, Timestamp,
                 std::shared_ptr<SharedNode<docs::List>>, std::shared_ptr<SharedNode<docs::Map>>>
        v_;
};

template <class T> struct SharedNode {
    explicit SharedNode(T&& items) : items(std::move(items)) {}
    explicit SharedNode(const T& items) : items(items) {}
    SharedNode(const SharedNode&) = delete;
    SharedNode& operator=(const SharedNode&) = delete;
    ~SharedNode() { delete json.load(std::memory_order_acquire); }
    // Forgets the memos; only while one value holds the node.
    void clearMemos() {
        delete json.exchange(nullptr, std::memory_order_acq_rel);
        bytes.store(0, std::memory_order_relaxed);
    }
    T items;
    mutable std::atomic<const std::string*> json{nullptr}; // owned; set once while shared
    mutable std::atomic<size_t> bytes{0};
};

inline Value::Value(docs::List l) : v_(std::make_shared<SharedNode<docs::List>>(std::move(l))) {}
inline Value::Value(docs::Map m) : v_(std::make_shared<SharedNode<docs::Map>>(std::move(m))) {}

template <class T> const T* Value::shared() const {
    const auto* held = std::get_if<std::shared_ptr<SharedNode<T>>>(&v_);
    return held ? &(*held)->items : nullptr;
}

template <class T> T* Value::owned() {
    auto* held = std::get_if<std::shared_ptr<SharedNode<T>>>(&v_);
    if (!held)
        return nullptr;
    if (held->use_count() != 1) {
        // Shallow: the items are shared in turn.
        *held = std::make_shared<SharedNode<T>>(std::as_const((*held)->items));
    } else {
        (*held)->clearMemos();
    }
    return &(*held)->items;
}

// Readers: the key's value when present and of the asked type, otherwise the given default.
[[nodiscard]] const Value* find(const Map& m, std::string_view key);
[[nodiscard]] std::string textOr(const Map& m, std::string_view key, const std::string& def = {});
[[nodiscard]] int64_t integerOr(const Map& m, std::string_view key, int64_t def = 0);
[[nodiscard]] double realOr(const Map& m, std::string_view key, double def = 0.0);
[[nodiscard]] bool boolOr(const Map& m, std::string_view key, bool def = false);
[[nodiscard]] std::optional<Timestamp> timestampAt(const Map& m, std::string_view key);
[[nodiscard]] const List* listAt(const Map& m, std::string_view key);
[[nodiscard]] const Map* mapAt(const Map& m, std::string_view key);

} // namespace docs
