#include "jsonio/utf8.hpp"

namespace jsonio {

namespace {

struct Step {
    std::size_t length;  // bytes of a valid character, or of the invalid sequence
    bool valid;
    bool incomplete;  // the text ended inside the sequence
};

// The sequence that starts at `i` (i < bytes.size()).
Step step_at(std::string_view bytes, std::size_t i) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char b0 = at(i);
    if (b0 < 0x80) return {1, true, false};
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
    if (len == 0) return {1, false, false};
    std::size_t good = 1;  // bytes of the sequence that are fine so far
    for (std::size_t k = 1; k < len; ++k) {
        if (i + k >= bytes.size()) return {good, false, true};
        const unsigned c = at(i + k);
        const bool ok = k == 1 ? (c >= lo && c <= hi) : (c & 0xC0) == 0x80;
        if (!ok) return {good, false, false};
        ++good;
    }
    return {len, true, false};
}

}  // namespace

std::optional<std::string> utf8_error(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const Step step = step_at(bytes, i);
        if (step.incomplete) return "incomplete utf-8 byte sequence from index " + std::to_string(i);
        if (!step.valid)
            return "invalid utf-8 sequence of " + std::to_string(step.length) + " bytes from index " + std::to_string(i);
        i += step.length;
    }
    return std::nullopt;
}

std::string valid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Step step = step_at(bytes, i);
        if (step.valid)
            out.append(bytes.substr(i, step.length));
        else
            out.append("\xEF\xBF\xBD");  // U+FFFD
        i += step.length;
    }
    return out;
}

}  // namespace jsonio
