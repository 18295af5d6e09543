// Nreal Light MCU text reports, their events, sensor-hub IMU reports and the configuration text.
#include <cstddef>
#include <cstdint>
#include <span>

#include "nreal_light/nreal_light.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    if (auto packet = optra::nreal_light::parse_mcu_packet(bytes)) {
        (void)optra::nreal_light::mcu_event(*packet);
        (void)optra::nreal_light::serialize_mcu_packet(*packet);
    }
    (void)optra::nreal_light::parse_ambient_light(bytes);
    (void)optra::nreal_light::decode_imu_report(bytes, optra::nreal_light::Biases{});
    (void)optra::nreal_light::biases_from_config(bytes);
    return 0;
}
