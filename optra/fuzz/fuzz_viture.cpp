// Viture answers and sensor reports, and the orientation of their payloads.
#include <cstddef>
#include <cstdint>
#include <span>

#include "viture/viture.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    if (auto response = optra::viture::parse_response(bytes))
        (void)optra::viture::orientation_from_payload(response->payload);
    (void)optra::viture::orientation_from_payload(bytes);
    return 0;
}
