#pragma once
// A small value with a hand-written codec: {"v":N}. Negative values cannot be written, and
// `memory_only` never reaches the file, like the run-time members of the real records.
#include <charconv>
#include <cstdio>
#include <string>

#include "lodex/format.hpp"

struct TestValue {
    int v = 0;
    int memory_only = 0;
    bool operator==(const TestValue&) const = default;
};

template <>
struct lodex::Codec<TestValue> {
    static base::Result<std::string, InnerError> serialize(const TestValue& value, bool pretty) {
        if (value.v < 0) return base::make_unexpected(InnerError{"negative value", "Negative"});
        return pretty ? "{\n  \"v\": " + std::to_string(value.v) + "\n}"
                      : "{\"v\":" + std::to_string(value.v) + "}";
    }
    static base::Result<TestValue, InnerError> deserialize(std::string_view text) {
        auto fail = [] {
            return base::make_unexpected(InnerError{"expected value at line 1 column 1", "Syntax"});
        };
        size_t i = 0;
        auto skip = [&] {
            while (i < text.size() && std::string_view(" \t\n\r").find(text[i]) != std::string_view::npos)
                ++i;
        };
        auto expect = [&](std::string_view token) {
            skip();
            if (text.substr(i, token.size()) != token) return false;
            i += token.size();
            return true;
        };
        TestValue value;
        if (!expect("{") || !expect("\"v\"") || !expect(":")) return fail();
        skip();
        auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), value.v);
        if (error != std::errc()) return fail();
        i = static_cast<size_t>(end - text.data());
        if (!expect("}")) return fail();
        skip();
        if (i != text.size()) return fail();
        return value;
    }
};
