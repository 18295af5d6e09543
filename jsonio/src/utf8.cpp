#include "jsonio/utf8.hpp"

namespace jsonio {

std::optional<std::string> utf8_error(std::string_view bytes) {
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        unsigned char b0 = at(i);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        unsigned lo = 0x80, hi = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            len = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            len = 3;
            if (b0 == 0xE0) lo = 0xA0;
            if (b0 == 0xED) hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            len = 4;
            if (b0 == 0xF0) lo = 0x90;
            if (b0 == 0xF4) hi = 0x8F;
        }
        std::size_t good = 1;  // bytes of the sequence that are fine so far
        bool bad = len == 0;
        for (std::size_t k = 1; !bad && k < len; ++k) {
            if (i + k >= n) return "incomplete utf-8 byte sequence from index " + std::to_string(i);
            unsigned c = at(i + k);
            bool ok = k == 1 ? (c >= lo && c <= hi) : (c & 0xC0) == 0x80;
            if (!ok) bad = true;
            else ++good;
        }
        if (bad) return "invalid utf-8 sequence of " + std::to_string(good) + " bytes from index " + std::to_string(i);
        i += len;
    }
    return std::nullopt;
}

}  // namespace jsonio
