#pragma once
// Whole-text UTF-8 check, for files that must be decoded before they are parsed, and the repair
// of texts that enter from devices or other programs.
#include <optional>
#include <string>
#include <string_view>

namespace jsonio {

// Nothing when `bytes` is valid UTF-8; otherwise where the first invalid sequence starts:
// "invalid utf-8 sequence of {n} bytes from index {i}" or
// "incomplete utf-8 byte sequence from index {i}".
std::optional<std::string> utf8_error(std::string_view bytes);

// `bytes` as valid UTF-8: each invalid sequence (its longest start that could still have become a
// character) becomes U+FFFD; valid text comes back unchanged.
std::string valid_utf8(std::string_view bytes);

}  // namespace jsonio
