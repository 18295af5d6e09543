#pragma once
// A JSON document that keeps its members in file order and tells integer literals from reals,
// as the VRto3D driver's file needs (Qt's JSON classes sort keys and lose "1.0").
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace nvx::vrjson {

struct Value;
using Array = std::vector<Value>;

// Members in order; a later set of a key replaces the value in its place.
class Object {
  public:
    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    void set(std::string key, Value value);
    const std::vector<std::pair<std::string, Value>>& members() const { return members_; }
    std::size_t size() const;
    bool operator==(const Object&) const;

  private:
    std::vector<std::pair<std::string, Value>> members_;
};

enum class Type { Null, Bool, Integer, Real, Text, List, Map };
std::string_view typeName(Type type);

struct Value {
    std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, Array, Object> data = nullptr;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool v) : data(v) {}
    Value(int v) : data(std::int64_t{v}) {}
    Value(std::int64_t v) : data(v) {}
    Value(double v) : data(v) {}
    Value(const char* v) : data(std::string(v)) {}
    Value(std::string v) : data(std::move(v)) {}
    Value(Array v) : data(std::move(v)) {}
    Value(Object v) : data(std::move(v)) {}

    Type type() const { return static_cast<Type>(data.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool operator==(const Value&) const = default;
};

// Here, where Value is complete: clang's library checks need the pair's type whole.
inline std::size_t Object::size() const {
    return members_.size();
}

// A text that is not one JSON value, with the line and column of the fault.
struct ParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A value of another type than the key needs; the message names the key and both types.
struct TypeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A real that is NaN or infinite, refused before it reaches the file.
struct NonFiniteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

Value parse(std::string_view text);
// Four spaces a level, one member or element a line, reals always with a fraction or exponent.
std::string writePretty(const Value& value);

}  // namespace nvx::vrjson
