#pragma once
// Text at the Windows API, whose wide strings are UTF-16, for code that works in UTF-8: one
// conversion each way, and the system's message for an error code in the user's language.
#include <string>
#include <string_view>

namespace base::win32 {

std::wstring utf16_from_utf8(std::string_view text);
std::string utf8_from_utf16(std::wstring_view text);

// FormatMessageW's text for a system or Winsock error code, as UTF-8, without the line break
// and spaces it ends with; empty when the system has none for it.
std::string system_message(unsigned long code);

}  // namespace base::win32
