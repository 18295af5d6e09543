#pragma once
// How received bytes are shown in printed and logged lines.
#include <string>
#include <string_view>

namespace base {

// "[123, 34, 0]": each byte as a decimal number, as the renderer prints a message it cannot read.
std::string byte_list(std::string_view bytes);

// The bytes themselves when they are valid UTF-8 without control characters (C0, DEL, C1),
// else byte_list(): a log line never carries raw binary or a line break of the peer's.
std::string readable_bytes(std::string_view bytes);

}  // namespace base
