#pragma once
// The monitor's product name in its EDID: the text of the display-name descriptor (tag 0xFC).
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace common_qov {

// The name up to its line feed, without trailing blanks, as valid UTF-8 (bytes that are not
// become U+FFFD: the name goes into saved layouts and messages); nothing when the EDID is shorter
// than its 128-byte base block, has no such descriptor, or the name is empty.
std::optional<std::string> edid_display_name(std::span<const std::uint8_t> edid);

}  // namespace common_qov
