// The VR-to-3-D driver file's reader on any bytes: a value or a ParseError, never anything else;
// a value writes to a text that reads back to the same value and writes the same text again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "gamemode/vrto3d_json.hpp"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace vrjson = nvx::vrjson;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    vrjson::Value value;
    try {
        value = vrjson::parse(text);
    } catch (const vrjson::ParseError& error) {
        check(std::string_view(error.what()).find(" at line ") != std::string_view::npos);
        return 0;
    }
    const std::string written = vrjson::writePretty(value);
    const vrjson::Value again = vrjson::parse(written);
    check(again == value);
    check(vrjson::writePretty(again) == written);
    return 0;
}
