#include "common_qov/edid_name.hpp"

#include "jsonio/utf8.hpp"

namespace common_qov {

std::optional<std::string> edid_display_name(std::span<const std::uint8_t> edid) {
    if (edid.size() < 128) return std::nullopt;
    // The four 18-byte descriptors of the base block.
    for (std::size_t block = 54; block + 18 <= 126; block += 18) {
        const std::uint8_t* d = edid.data() + block;
        if (d[0] != 0 || d[1] != 0 || d[2] != 0 || d[3] != 0xFC) continue;
        std::string text(reinterpret_cast<const char*>(d + 5), 13);
        text = text.substr(0, text.find('\n'));
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (text.empty()) return std::nullopt;
        return jsonio::valid_utf8(text);
    }
    return std::nullopt;
}

}  // namespace common_qov
