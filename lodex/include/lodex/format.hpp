#pragma once
// Storage formats: a value to text and text back to a value, for one resource.
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "lodex/error.hpp"

namespace lodex {

enum class StorageFormat { Json, JsonPretty };

// The variant's name ("Json", "JsonPretty").
std::string_view format_name(StorageFormat format);

// How a value type reaches JSON. The JSON layer specialises it for every record; tests may
// specialise it for types of their own.
//   static base::Result<std::string, InnerError> serialize(const T&, bool pretty);
//   static base::Result<T, InnerError> deserialize(std::string_view text);  // one value, then whitespace only
template <class T>
struct Codec;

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
        return base::make_unexpected(
            PersistentResourceError(PersistentResourceError::Kind::JsonSerialization, std::move(text.error())));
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
        return base::make_unexpected(
            PersistentResourceError(PersistentResourceError::Kind::JsonDeserialization, std::move(value.error())));
    }
    return std::move(*value);
}

}  // namespace lodex
