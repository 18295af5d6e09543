#pragma once
// The one UTF-8 check of the code base: strict UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF), for the JSON reader, the bridge's bytes, files that must be decoded before they
// are parsed, and the repair of texts that enter from devices or other programs.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace jsonio {

// How many bytes the character that `lead` begins has: 1 for ASCII, 2 to 4, and 0 for a byte that
// begins none (a continuation byte, C0, C1, F5 to FF).
constexpr std::size_t utf8_length(unsigned char lead) noexcept {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

struct Utf8Sequence {
    enum class Kind : std::uint8_t { Valid, Invalid, Cut };
    Kind kind;
    // Valid: the character's bytes. Otherwise the longest start of the sequence that could still
    // have become a character (1 to 3): the part that one U+FFFD stands for.
    std::size_t length;
};

// The sequence that starts at `bytes[at]` (at < bytes.size()). Cut: the bytes end inside it.
constexpr Utf8Sequence utf8_sequence(std::string_view bytes, std::size_t at) noexcept {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[at + k]); };
    const unsigned char lead = byte(0);
    const std::size_t length = utf8_length(lead);
    if (length == 1) return {Utf8Sequence::Kind::Valid, 1};
    if (length == 0) return {Utf8Sequence::Kind::Invalid, 1};
    // The second byte's range depends on the lead: that is what rules out overlong forms,
    // surrogates and code points above U+10FFFF.
    const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    for (std::size_t k = 1; k < length; ++k) {
        if (at + k >= bytes.size()) return {Utf8Sequence::Kind::Cut, k};
        const unsigned char c = byte(k);
        if (k == 1 ? (c < low || c > high) : (c & 0xC0) != 0x80) return {Utf8Sequence::Kind::Invalid, k};
    }
    return {Utf8Sequence::Kind::Valid, length};
}

// Whether `bytes` is all valid UTF-8. Runs of ASCII, the common case, go eight bytes at a step.
inline bool is_utf8(std::string_view bytes) noexcept {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            for (std::uint64_t word; n - i >= 8; i += 8) {
                std::memcpy(&word, bytes.data() + i, 8);
                if ((word & 0x8080808080808080u) != 0) break;
            }
            while (i < n && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
            continue;
        }
        const Utf8Sequence sequence = utf8_sequence(bytes, i);
        if (sequence.kind != Utf8Sequence::Kind::Valid) return false;
        i += sequence.length;
    }
    return true;
}

// How many bytes at the end of `bytes` begin a character without finishing it (0 to 3): what a
// reader of a stream holds back until the next piece comes.
constexpr std::size_t utf8_cut_at_end(std::string_view bytes) noexcept {
    for (std::size_t k = 1; k <= 3 && k <= bytes.size(); ++k)
        if (utf8_sequence(bytes, bytes.size() - k).kind == Utf8Sequence::Kind::Cut) return k;
    return 0;
}

// Nothing when `bytes` is valid UTF-8; otherwise where the first invalid sequence starts:
// "invalid utf-8 sequence of {n} bytes from index {i}" or
// "incomplete utf-8 byte sequence from index {i}".
std::optional<std::string> utf8_error(std::string_view bytes);

// `bytes` as valid UTF-8: each invalid sequence (its longest start that could still have become a
// character) becomes U+FFFD; valid text comes back unchanged.
std::string valid_utf8(std::string_view bytes);

}  // namespace jsonio
