#include "text.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>

namespace optra::detail {

namespace {

struct Crc32Table {
    std::array<std::uint32_t, 256> entries{};
    Crc32Table() {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1U) ? (0xEDB88320U ^ (c >> 1)) : (c >> 1);
            entries[i] = c;
        }
    }
};

struct Crc16Table {
    std::array<std::uint16_t, 256> entries{};
    Crc16Table() {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i << 8;
            for (int k = 0; k < 8; ++k) c = (c & 0x8000U) ? ((c << 1) ^ 0x1021U) : (c << 1);
            entries[i] = static_cast<std::uint16_t>(c & 0xFFFF);
        }
    }
};

}  // namespace

std::uint32_t crc32(Bytes bytes) {
    static const Crc32Table table;
    std::uint32_t c = 0xFFFFFFFFU;
    for (std::uint8_t b : bytes) c = table.entries[(c ^ b) & 0xFFU] ^ (c >> 8);
    return c ^ 0xFFFFFFFFU;
}

std::uint16_t crc16_xmodem(Bytes bytes) {
    static const Crc16Table table;
    std::uint16_t c = 0;
    for (std::uint8_t b : bytes)
        c = static_cast<std::uint16_t>((c << 8) ^ table.entries[((c >> 8) ^ b) & 0xFFU]);
    return c;
}

bool is_utf8(Bytes bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        std::uint8_t b = bytes[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        std::uint32_t cp = 0;
        if ((b & 0xE0) == 0xC0) {
            len = 2;
            cp = b & 0x1FU;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
            cp = b & 0x0FU;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
            cp = b & 0x07U;
        } else {
            return false;
        }
        if (n - i < len) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (bytes[i + k] & 0x3FU);
        }
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return false;
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

std::string debug_quote(std::string_view text) {
    std::string out = "\"";
    for (char ch : text) {
        switch (ch) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(ch) < 0x20)
                    out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(static_cast<unsigned char>(ch)));
                else
                    out += ch;
        }
    }
    out += '"';
    return out;
}

std::string format_f32(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    float magnitude = std::fabs(value);
    bool exponent = magnitude != 0.0F && (magnitude < 1e-4F || magnitude >= 1e16F);
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                exponent ? std::chars_format::scientific : std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    if (exponent) {
        // "1e-05" -> "1e-5", "1.5e+16" -> "1.5e16"
        auto e = text.find('e');
        std::string mantissa = text.substr(0, e);
        std::string exp = text.substr(e + 1);
        bool negative = !exp.empty() && exp[0] == '-';
        if (!exp.empty() && (exp[0] == '-' || exp[0] == '+')) exp.erase(0, 1);
        while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
        return mantissa + "e" + (negative ? "-" : "") + exp;
    }
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::string format_vec3(float x, float y, float z) {
    return fmt::format("[[{}, {}, {}]]", format_f32(x), format_f32(y), format_f32(z));
}

void error_line(std::string_view text) {
    std::string line(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace optra::detail
