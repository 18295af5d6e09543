// The remote glasses' record stream, cut into receives of varying sizes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "remote/remote.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    optra::remote::RecordBuffer buffer;
    std::size_t at = 0;
    while (at < size) {
        const std::size_t piece = 1 + data[at] % 37;
        const std::size_t n = piece < size - at ? piece : size - at;
        buffer.append(std::span<const std::uint8_t>(data + at, n));
        at += n;
        (void)buffer.take_newest();
    }
    return 0;
}
