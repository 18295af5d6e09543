#include "virtual_displays.hpp"

#include <fmt/format.h>

#include "jsonio/utf8.hpp"
#include "nuvikcore/replies.hpp"

namespace nuvikcore {

std::optional<std::string> request_fault(std::uint32_t width, std::uint32_t height,
                                         std::uint32_t refresh_rate, std::string_view name) {
    // The wire carries unsigned sizes: a negative size arrives as a huge one.
    if (width == 0 || height == 0 || width > kMaxDisplaySide || height > kMaxDisplaySide)
        return fmt::format(
            "a virtual display of {} x {} pixels cannot be made: each side must be 1 to {} pixels", width,
            height, kMaxDisplaySide);
    if (refresh_rate == 0 || refresh_rate > kMaxRefreshRate)
        return fmt::format("a virtual display at {} Hz cannot be made: the refresh rate must be 1 to {} Hz",
                           refresh_rate, kMaxRefreshRate);
    if (name.empty()) return std::string("a virtual display needs a name");
    if (!jsonio::is_utf8(name)) return std::string("the virtual display's name is not UTF-8");
    if (name.size() > kMaxDisplayNameBytes)
        return fmt::format("the virtual display's name is longer than {} bytes", kMaxDisplayNameBytes);
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return std::string("the virtual display's name holds a control character");
    return std::nullopt;
}

}  // namespace nuvikcore
