#pragma once
// Document values shared by the app and the local game host: null, bool, int64, double, text,
// timestamp, list and map. Integers and reals stay distinct everywhere.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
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
    Value(docs::List l) : v_(std::move(l)) {}
    Value(docs::Map m) : v_(std::move(m)) {}

    [[nodiscard]] Kind kind() const { return Kind(v_.index()); }
    [[nodiscard]] bool isNull() const { return kind() == Kind::Null; }

    // Typed access: a pointer to the held value, or nullptr when the value is of another kind.
    [[nodiscard]] const bool* boolean() const { return std::get_if<bool>(&v_); }
    [[nodiscard]] const int64_t* integer() const { return std::get_if<int64_t>(&v_); }
    [[nodiscard]] const double* real() const { return std::get_if<double>(&v_); }
    [[nodiscard]] const std::string* text() const { return std::get_if<std::string>(&v_); }
    [[nodiscard]] const Timestamp* timestamp() const { return std::get_if<Timestamp>(&v_); }
    [[nodiscard]] const docs::List* list() const { return std::get_if<docs::List>(&v_); }
    [[nodiscard]] const docs::Map* map() const { return std::get_if<docs::Map>(&v_); }
    [[nodiscard]] docs::List* list() { return std::get_if<docs::List>(&v_); }
    [[nodiscard]] docs::Map* map() { return std::get_if<docs::Map>(&v_); }

    friend bool operator==(const Value& a, const Value& b);
    // Orders values for queries: by kind first, then by value (reals and integers compare as kinds apart).
    friend bool operator<(const Value& a, const Value& b);

private:
    std::variant<std::monostate, bool, int64_t, double, std::string, Timestamp, docs::List, docs::Map> v_;
};

// Readers: the key's value when present and of the asked type, otherwise the given default.
[[nodiscard]] const Value* find(const Map& m, std::string_view key);
[[nodiscard]] std::string textOr(const Map& m, std::string_view key, std::string def = {});
[[nodiscard]] int64_t integerOr(const Map& m, std::string_view key, int64_t def = 0);
[[nodiscard]] double realOr(const Map& m, std::string_view key, double def = 0.0);
[[nodiscard]] bool boolOr(const Map& m, std::string_view key, bool def = false);
[[nodiscard]] std::optional<Timestamp> timestampAt(const Map& m, std::string_view key);
[[nodiscard]] const List* listAt(const Map& m, std::string_view key);
[[nodiscard]] const Map* mapAt(const Map& m, std::string_view key);

} // namespace docs
