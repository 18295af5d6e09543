// Control packets, sensor answers, sample reports and the configuration text of XREAL Air.
#include <cstddef>
#include <cstdint>
#include <span>

#include "xreal_air/xreal_air.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    if (auto packet = optra::xreal_air::parse_mcu_packet(bytes))
        (void)optra::xreal_air::build_mcu_packet(packet->command_id, packet->data);
    (void)optra::xreal_air::parse_imu_answer(bytes);
    (void)optra::xreal_air::decode_imu_sample(bytes, optra::xreal_air::ImuBiases{});
    if (size > 0 && data[0] == '{') (void)optra::xreal_air::biases_from_config(bytes);
    return 0;
}
