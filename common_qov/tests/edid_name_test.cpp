#include "common_qov/edid_name.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<std::uint8_t> edid(std::size_t size, std::size_t slot, std::uint8_t tag,
                               const std::string& text) {
    std::vector<std::uint8_t> bytes(size, 0);
    std::uint8_t* d = bytes.data() + 54 + 18 * slot;
    d[3] = tag;
    std::memset(d + 5, ' ', 13);
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): an EDID text field has no terminator
    std::memcpy(d + 5, text.data(), std::min<std::size_t>(text.size(), 13));
    return bytes;
}

}  // namespace

TEST(EdidName, TheDisplayNameDescriptorAsValidUtf8) {
    const struct {
        std::vector<std::uint8_t> bytes;
        std::optional<std::string> name;
    } cases[] = {
        {edid(128, 0, 0xFC, "DELL U2720Q\n"), "DELL U2720Q"},
        {edid(256, 3, 0xFC, "LG"), "LG"},                                  // no line feed, blanks dropped
        {edid(128, 1, 0xFF, "SERIAL123\n"), std::nullopt},                 // a serial number, not a name
        {edid(127, 0, 0xFC, "SHORT\n"), std::nullopt},                     // no whole base block
        {edid(128, 2, 0xFC, "\n"), std::nullopt},                          // empty
        {edid(128, 0, 0xFC, "Caf\xE9\n"), "Caf\xEF\xBF\xBD"},              // Latin-1: one U+FFFD
        {edid(128, 0, 0xFC, "\xC3\xA9t\xC3\n"), "\xC3\xA9t\xEF\xBF\xBD"},  // cut sequence
        {edid(128, 0, 0xFC, "\xE2\x82\xAC \xF0\x9F\x98\x80"), "\xE2\x82\xAC \xF0\x9F\x98\x80"},
        {edid(128, 0, 0xFC, "\xED\xA0\x80x"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx"},  // a surrogate
    };
    for (const auto& c : cases) EXPECT_EQ(common_qov::edid_display_name(c.bytes), c.name) << c.bytes.size();
}
