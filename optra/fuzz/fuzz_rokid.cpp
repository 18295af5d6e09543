// Rokid input reports, 64 bytes at a time (the last one shorter).
#include <cstddef>
#include <cstdint>
#include <span>

#include "rokid/rokid.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    optra::rokid::ReportDecoder decoder;
    for (std::size_t at = 0; at < size; at += 64) {
        decoder.feed(std::span<const std::uint8_t>(data + at, size - at < 64 ? size - at : 64));
        while (decoder.pop()) {
        }
    }
    return 0;
}
