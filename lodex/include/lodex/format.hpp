#pragma once
// Storage formats: a value to text and text back to a value, for one resource.
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "jsonio/jsonio.hpp"
#include "lodex/error.hpp"

namespace lodex {

// A reader fault as the library carries it: "… at line L column C", debug Error("…", line: L, column: C).
InnerError json_error(const jsonio::Error& error);
// A writer fault as the library carries it: the fault's text, debug Error("…", line: 0, column: 0).
InnerError write_error(const std::string& fault);

enum class StorageFormat { Json, JsonPretty };

// The variant's name ("Json", "JsonPretty").
std::string_view format_name(StorageFormat format);

// How a value type reaches JSON: through its jsonio description. A type may specialise it
// (tests do, for values whose writing fails).
template <class T>
struct Codec {
    // A string that is not valid UTF-8 is refused: the file must read back as it was meant.
    static base::Result<std::string, InnerError> serialize(const T& value, bool pretty) {
        auto text = jsonio::to_json_checked(value, pretty ? jsonio::Style::Pretty : jsonio::Style::Compact);
        if (!text) return base::make_unexpected(write_error(text.error()));
        return std::move(*text);
    }
    // One value, then whitespace only.
    static base::Result<T, InnerError> deserialize(std::string_view text) {
        auto value = jsonio::from_json<T>(text);
        if (!value) return base::make_unexpected(json_error(value.error()));
        return std::move(*value);
    }
};

namespace detail {
void log_serialize_failure(StorageFormat format, std::string_view name, const std::string& error);
void log_utf8_failure(std::string_view name, const std::string& error);
void log_parse_failure(StorageFormat format, std::string_view name, const std::string& error);
}  // namespace detail

// Checks that `bytes` are UTF-8; on failure the error tells where the first bad byte lies.
base::Result<void, InnerError> check_utf8(std::string_view bytes);

template <class T>
base::Result<std::string, PersistentResourceError> serialize(StorageFormat format, std::string_view name,
                                                             const T& value) {
    auto text = Codec<T>::serialize(value, format == StorageFormat::JsonPretty);
    if (!text) {
        detail::log_serialize_failure(format, name, text.error().text);
        return base::make_unexpected(PersistentResourceError(PersistentResourceError::Kind::JsonSerialization,
                                                             std::move(text.error())));
    }
    return std::move(*text);
}

template <class T>
base::Result<T, PersistentResourceError> deserialize(StorageFormat format, std::string_view name,
                                                     std::string_view bytes) {
    if (auto utf8 = check_utf8(bytes); !utf8) {
        detail::log_utf8_failure(name, utf8.error().text);
        return base::make_unexpected(
            PersistentResourceError(PersistentResourceError::Kind::Encoding, std::move(utf8.error())));
    }
    auto value = Codec<T>::deserialize(bytes);
    if (!value) {
        detail::log_parse_failure(format, name, value.error().text);
        return base::make_unexpected(PersistentResourceError(
            PersistentResourceError::Kind::JsonDeserialization, std::move(value.error())));
    }
    return std::move(*value);
}

}  // namespace lodex
