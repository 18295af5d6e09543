#pragma once
// Pieces of the diagnostic text form of records.
#include <string>
#include <string_view>

namespace jsonio {

// A text between double quotes, with backslash sequences for '"', '\\', the control characters
// ("\t", "\r", "\n", "\0", others as "\u{1b}") and DEL ("\u{7f}").
void append_text_string(std::string& out, std::string_view value);

}  // namespace jsonio
