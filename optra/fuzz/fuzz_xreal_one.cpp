// The XREAL One sensor stream, cut into receives of varying sizes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "xreal_one/xreal_one.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    optra::xreal_one::PacketStream stream;
    std::size_t at = 0;
    while (at < size) {
        const std::size_t piece = 1 + data[at] % 97;
        const std::size_t n = piece < size - at ? piece : size - at;
        stream.append(std::span<const std::uint8_t>(data + at, n));
        at += n;
        while (stream.next()) {
        }
    }
    return 0;
}
