#pragma once
// Small byte and text helpers shared by the drivers. Readers never go past the span: a field
// that does not fit reads as zero, so the callers' own length checks stay the only rule.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace optra::detail {

using Bytes = std::span<const std::uint8_t>;

template <class T>
T read_le(Bytes bytes, std::size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return T{};
    using U = std::make_unsigned_t<T>;
    U value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value = static_cast<U>(value | static_cast<U>(static_cast<U>(bytes[offset + i]) << (8 * i)));
    return static_cast<T>(value);
}

inline float read_f32_le(Bytes bytes, std::size_t offset) {
    std::uint32_t raw = read_le<std::uint32_t>(bytes, offset);
    float value;
    std::memcpy(&value, &raw, sizeof value);
    return value;
}

inline float read_f32_be(Bytes bytes, std::size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 4) return 0.0F;
    std::uint32_t raw = (std::uint32_t{bytes[offset]} << 24) | (std::uint32_t{bytes[offset + 1]} << 16) |
                        (std::uint32_t{bytes[offset + 2]} << 8) | std::uint32_t{bytes[offset + 3]};
    float value;
    std::memcpy(&value, &raw, sizeof value);
    return value;
}

// Sign-extended 24-bit little-endian value.
inline std::int32_t read_i24_le(Bytes bytes, std::size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 3) return 0;
    std::uint32_t raw = std::uint32_t{bytes[offset]} | (std::uint32_t{bytes[offset + 1]} << 8) |
                        (std::uint32_t{bytes[offset + 2]} << 16);
    if (raw & 0x800000U) raw |= 0xFF000000U;
    return static_cast<std::int32_t>(raw);
}

inline void write_le16(std::span<std::uint8_t> out, std::size_t offset, std::uint16_t value) {
    out[offset] = static_cast<std::uint8_t>(value & 0xFF);
    out[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void write_le32(std::span<std::uint8_t> out, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        out[offset + i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
}

// Standard CRC-32 (IEEE 802.3, as zlib computes it).
std::uint32_t crc32(Bytes bytes);
// CRC-16/XMODEM: polynomial 0x1021, initial 0, MSB first, no final XOR.
std::uint16_t crc16_xmodem(Bytes bytes);

bool is_utf8(Bytes bytes);
inline std::string to_string(Bytes bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A text quoted with the escapes a debug form shows ("a\"b").
std::string debug_quote(std::string_view text);
// The shortest text that reads back to the same f32; whole numbers keep ".0"; magnitudes
// below 1e-4 or from 1e16 up in exponent form ("1e-5").
std::string format_f32(float value);
// "[[x, y, z]]" with format_f32 for each.
std::string format_vec3(float x, float y, float z);

// One line on standard error, in one write.
void error_line(std::string_view text);

}  // namespace optra::detail
