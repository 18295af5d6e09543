#include "packets.hpp"

#include <cstdio>

namespace packets {

std::uint32_t slow_crc32(const std::uint8_t* data, std::size_t n) {
    std::uint32_t crc = 0xFFFFFFFFU;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
    }
    return ~crc;
}

std::uint16_t slow_crc16_xmodem(const std::uint8_t* data, std::size_t n) {
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= static_cast<std::uint32_t>(data[i]) << 8;
        for (int k = 0; k < 8; ++k) crc = (crc & 0x8000U) ? ((crc << 1) ^ 0x1021U) : (crc << 1);
        crc &= 0xFFFFU;
    }
    return static_cast<std::uint16_t>(crc);
}

Bytes xreal_control(std::uint16_t command_id, const Bytes& data) {
    Buf b(64);
    b.u8(0, 0xFD)
        .u16(5, static_cast<std::uint16_t>(data.size() + 17))
        .u8(7, 0x37)
        .u8(8, 0x13)
        .u16(15, command_id);
    b.bytes(22, data);
    Bytes out = b;
    const std::uint32_t crc = slow_crc32(out.data() + 5, 17 + data.size());
    return Buf(64).bytes(0, out).u32(1, crc);
}

Bytes xreal_imu_answer(std::uint8_t command_id, const Bytes& data) {
    return Buf(64)
        .u8(0, 0xAA)
        .u16(5, static_cast<std::uint16_t>(data.size() + 3))
        .u8(7, command_id)
        .bytes(8, data);
}

Bytes xreal_sample(std::uint64_t timestamp_ns, std::uint16_t gyro_mul, std::uint32_t gyro_div,
                   std::int32_t gx, std::int32_t gy, std::int32_t gz, std::uint16_t acc_mul,
                   std::uint32_t acc_div, std::int32_t ax, std::int32_t ay, std::int32_t az) {
    return Buf(128)
        .u8(0, 0x01)
        .u8(1, 0x02)
        .u64(4, timestamp_ns)
        .u16(12, gyro_mul)
        .u32(14, gyro_div)
        .i24(18, gx)
        .i24(21, gy)
        .i24(24, gz)
        .u16(27, acc_mul)
        .u32(29, acc_div)
        .i24(33, ax)
        .i24(36, ay)
        .i24(39, az);
}

Bytes xreal_one_packet(std::uint64_t timestamp_ns, float g0, float g1, float g2, float a0, float a1, float a2,
                       bool signed_packet) {
    Buf b(84);
    b.bytes(0, {0x28, 0x36, 0x00, 0x00, 0x00, 0x80}).u64(14, timestamp_ns);
    b.f32(34, g0).f32(38, g1).f32(42, g2).f32(46, a0).f32(50, a1).f32(54, a2);
    if (signed_packet) b.bytes(60, {0x00, 0x40, 0x1F, 0x00, 0x00, 0x40});
    return b;
}

Bytes viture_report(std::uint16_t command_id, const Bytes& payload, bool bad_crc) {
    const auto length = static_cast<std::uint16_t>(payload.size() + 12);
    Buf b(64);
    b.u8(0, 0xFF).u8(1, 0xFE).u16(4, length).u16(14, command_id).bytes(18, payload);
    Bytes out = b;
    std::uint16_t crc = slow_crc16_xmodem(out.data() + 4, length + 2U);
    if (bad_crc) crc = static_cast<std::uint16_t>(crc ^ 0x5A5A);
    return Buf(64).bytes(0, out).u16(2, crc);
}

Bytes nreal_mcu(char category, char command, const std::string& data) {
    std::string text = std::string("\x02:") + category + ":" + command + ":" + data + ":0:";
    const std::uint32_t crc = slow_crc32(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    char hex[16];
    std::snprintf(hex, sizeof hex, "%8x", crc);
    text += hex;
    text += ":\x03";
    return Buf(64).text(0, text);
}

Bytes nreal_imu(std::uint64_t timestamp_ns, std::uint32_t gyro_mul, std::uint32_t gyro_div, std::int32_t gx,
                std::int32_t gy, std::int32_t gz, std::uint32_t acc_mul, std::uint32_t acc_div,
                std::int32_t ax, std::int32_t ay, std::int32_t az) {
    return Buf(128)
        .u8(0, 1)
        .u64(44, timestamp_ns)
        .u32(52, gyro_mul)
        .u32(56, gyro_div)
        .i32(60, gx)
        .i32(64, gy)
        .i32(68, gz)
        .u32(80, acc_mul)
        .u32(84, acc_div)
        .i32(88, ax)
        .i32(92, ay)
        .i32(96, az);
}

Bytes rayneo_report(std::size_t length, float ax, float ay, float az, float g0, float g1, float g2, float a0,
                    float a1, float a2) {
    Buf b(64);
    b.u8(1, 0x65).f32(4, ax).f32(8, ay).f32(12, az).f32(16, g0).f32(20, g1).f32(24, g2);
    b.f32(28, a0).f32(32, a1).f32(36, a2);
    Bytes out = b;
    out.resize(length);
    return out;
}

}  // namespace packets
