#pragma once
// Bytes a hostile or broken peer might send: the same for the same seed, every byte value.
#include <cstddef>
#include <cstdint>
#include <string>

namespace testsupport {

inline std::string junk_bytes(std::size_t size, std::uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return bytes;
}

}  // namespace testsupport
