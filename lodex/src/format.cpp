#include <fmt/format.h>

#include <cstdint>

#include "base/log.hpp"
#include "lodex/format.hpp"

namespace lodex {

namespace {
constexpr std::string_view kFormatTarget = "lodex::format";

std::string_view format_text(StorageFormat format) {
    return format == StorageFormat::Json ? "JSON" : "pretty JSON";
}
}  // namespace

std::string_view format_name(StorageFormat format) {
    return format == StorageFormat::Json ? "Json" : "JsonPretty";
}

void detail::log_serialize_failure(StorageFormat format, std::string_view name, const std::string& error) {
    base::log::error(kFormatTarget, "failed to serialize {} to {}\n\n{}", name, format_text(format), error);
}

void detail::log_utf8_failure(std::string_view name, const std::string& error) {
    base::log::error(kFormatTarget, "failed to decode {} as UTF-8\n\n{}", name, error);
}

void detail::log_parse_failure(StorageFormat format, std::string_view name, const std::string& error) {
    base::log::error(kFormatTarget, "failed to parse {} as {}\n\n{}", name, format_text(format), error);
}

InnerError json_error(const jsonio::Error& error) {
    return {error.text(),
            fmt::format("Error(\"{}\", line: {}, column: {})", error.message, error.line, error.column)};
}

InnerError write_error(const std::string& fault) {
    return {fault, fmt::format("Error(\"{}\", line: 0, column: 0)", fault)};
}

base::Result<void, InnerError> check_utf8(std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const size_t size = bytes.size();
    size_t i = 0;
    while (i < size) {
        std::uint8_t lead = data[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t width = 0;
        std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            width = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            width = 3;
            if (lead == 0xE0) low = 0xA0;   // no overlong forms
            if (lead == 0xED) high = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            width = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
        }
        size_t good = 1;  // bytes of the sequence that are valid so far
        bool invalid = width == 0;
        for (size_t k = 1; !invalid && k < width; ++k) {
            if (i + k >= size) {
                return base::make_unexpected(
                    InnerError{fmt::format("incomplete utf-8 byte sequence from index {}", i),
                               fmt::format("Utf8Error {{ valid_up_to: {}, error_len: None }}", i)});
            }
            std::uint8_t next = data[i + k];
            std::uint8_t lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
            if (next < lo || next > hi)
                invalid = true;
            else
                ++good;
        }
        if (invalid) {
            return base::make_unexpected(
                InnerError{fmt::format("invalid utf-8 sequence of {} bytes from index {}", good, i),
                           fmt::format("Utf8Error {{ valid_up_to: {}, error_len: Some({}) }}", i, good)});
        }
        i += width;
    }
    return {};
}

}  // namespace lodex
