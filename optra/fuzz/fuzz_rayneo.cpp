// RayNeo sensor reports through the decoder and the filters.
#include <cstddef>
#include <cstdint>
#include <span>

#include "rayneo/rayneo.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    optra::rayneo::RayNeoFilterState filters;
    std::uint64_t t = 0;
    for (std::size_t at = 0; at < size; at += 40) {
        auto sample = optra::rayneo::decode_sensor_report(
            std::span<const std::uint8_t>(data + at, size - at < 40 ? size - at : 40));
        if (!sample) continue;
        t += data[at];
        filters.filter_accel(sample->accel, t);
        filters.filter_gyro(sample->gyro, t);
        (void)filters.accel_output();
    }
    return 0;
}
