// The EDID display name: whatever the bytes, a name comes out as valid UTF-8, and valid text
// passes the repair unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "common_qov/edid_name.hpp"
#include "jsonio/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (auto name = common_qov::edid_display_name(std::span<const std::uint8_t>(data, size)))
        if (name->empty() || jsonio::utf8_error(*name)) std::abort();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string repaired = jsonio::valid_utf8(text);
    if (jsonio::utf8_error(repaired)) std::abort();
    if (!jsonio::utf8_error(text) && repaired != text) std::abort();
    return 0;
}
