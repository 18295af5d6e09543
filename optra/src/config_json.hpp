#pragma once
// The glasses' own configuration texts (JSON with the IMU biases), read with jsonio into a small
// tree the drivers look numbers up in. Read as the drivers always read them: the last of a
// repeated key wins, a byte order mark before the text is skipped, a NUL byte ends the text, a
// number is a double (the integer "-0" is zero). Nesting deeper than jsonio's limit is refused.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace optra::config {

struct Value {
    enum class Kind : std::uint8_t { Null, Boolean, Number, String, Array, Object };
    Kind kind = Kind::Null;
    double number = 0;
    std::vector<Value> items;       // an array's
    std::vector<std::string> keys;  // an object's, in the text's order,
    std::vector<Value> values;      // and their values

    bool is(Kind k) const { return kind == k; }
    // The value of an object's member (of the last one with this key), or nullptr.
    const Value* find(std::string_view key) const;
};

// The value of one whole JSON text, or nothing when the text is not one.
std::optional<Value> parse(std::string_view text);

}  // namespace optra::config
