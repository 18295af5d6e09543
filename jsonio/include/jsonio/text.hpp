#pragma once
// Pieces of the diagnostic text form of records.
#include <string>
#include <string_view>

namespace jsonio {

// A text between double quotes, with backslash sequences for '"', '\\', the control characters
// ("\t", "\r", "\n", "\0", others as "\u{1b}"), DEL ("\u{7f}") and U+0080..U+009F ("\u{85}").
void append_text_string(std::string& out, std::string_view value);

}  // namespace jsonio
