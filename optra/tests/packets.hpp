#pragma once
// Reports built by hand from the byte layouts of each family, independent of the drivers' code.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace packets {

using Bytes = std::vector<std::uint8_t>;

// A zeroed buffer written field by field at fixed offsets.
class Buf {
  public:
    explicit Buf(std::size_t size) : bytes_(size, 0) {}
    Buf& u8(std::size_t at, std::uint8_t v) {
        bytes_.at(at) = v;
        return *this;
    }
    Buf& le(std::size_t at, std::uint64_t v, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i)
            bytes_.at(at + i) = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
        return *this;
    }
    Buf& u16(std::size_t at, std::uint16_t v) { return le(at, v, 2); }
    Buf& u32(std::size_t at, std::uint32_t v) { return le(at, v, 4); }
    Buf& u64(std::size_t at, std::uint64_t v) { return le(at, v, 8); }
    Buf& i24(std::size_t at, std::int32_t v) { return le(at, static_cast<std::uint32_t>(v) & 0xFFFFFF, 3); }
    Buf& i32(std::size_t at, std::int32_t v) { return le(at, static_cast<std::uint32_t>(v), 4); }
    Buf& f32(std::size_t at, float v) {
        std::uint32_t raw;
        std::memcpy(&raw, &v, 4);
        return le(at, raw, 4);
    }
    Buf& f32be(std::size_t at, float v) {
        std::uint32_t raw;
        std::memcpy(&raw, &v, 4);
        for (std::size_t i = 0; i < 4; ++i)
            bytes_.at(at + i) = static_cast<std::uint8_t>((raw >> (24 - 8 * i)) & 0xFF);
        return *this;
    }
    Buf& text(std::size_t at, const std::string& s) {
        for (std::size_t i = 0; i < s.size(); ++i) bytes_.at(at + i) = static_cast<std::uint8_t>(s[i]);
        return *this;
    }
    Buf& bytes(std::size_t at, const Bytes& b) {
        for (std::size_t i = 0; i < b.size(); ++i) bytes_.at(at + i) = b[i];
        return *this;
    }
    Bytes take() const { return bytes_; }
    operator Bytes() const { return bytes_; }

  private:
    Bytes bytes_;
};

// Bit-by-bit checksums, written apart from the drivers' table-driven ones.
std::uint32_t slow_crc32(const std::uint8_t* data, std::size_t n);
std::uint16_t slow_crc16_xmodem(const std::uint8_t* data, std::size_t n);

// XREAL Air control packet: head FD, length = data + 17, command id at 15, data at 22.
Bytes xreal_control(std::uint16_t command_id, const Bytes& data);
// XREAL Air sensor answer: head AA, length = data + 3, command id at 7, data at 8.
Bytes xreal_imu_answer(std::uint8_t command_id, const Bytes& data);
// XREAL Air sample report (128 bytes).
Bytes xreal_sample(std::uint64_t timestamp_ns, std::uint16_t gyro_mul, std::uint32_t gyro_div,
                   std::int32_t gx, std::int32_t gy, std::int32_t gz, std::uint16_t acc_mul,
                   std::uint32_t acc_div, std::int32_t ax, std::int32_t ay, std::int32_t az);
// XREAL One sensor packet (84 bytes) with its marker and, when `signed_packet`, the signature at 60.
Bytes xreal_one_packet(std::uint64_t timestamp_ns, float g0, float g1, float g2, float a0, float a1, float a2,
                       bool signed_packet = true);
// A signed XREAL One packet at rest, gyro (1, 2, 3), gravity along z.
inline Bytes xreal_one_good(std::uint64_t timestamp_ns = 5'000'999) {
    return xreal_one_packet(timestamp_ns, 1, 2, 3, 0, 0, 9.81F);
}
// Viture answer or sensor report (64 bytes) with a correct CRC unless `bad_crc`.
Bytes viture_report(std::uint16_t command_id, const Bytes& payload, bool bad_crc = false);
// Nreal Light MCU report: 02 ':' category ':' command ':' data ":0:" crc ':' 03.
Bytes nreal_mcu(char category, char command, const std::string& data);
// Nreal Light IMU report (128 bytes).
Bytes nreal_imu(std::uint64_t timestamp_ns, std::uint32_t gyro_mul, std::uint32_t gyro_div, std::int32_t gx,
                std::int32_t gy, std::int32_t gz, std::uint32_t acc_mul, std::uint32_t acc_div,
                std::int32_t ax, std::int32_t ay, std::int32_t az);
// RayNeo sensor report of `length` bytes.
Bytes rayneo_report(std::size_t length, float ax, float ay, float az, float g0, float g1, float g2, float a0,
                    float a1, float a2);

}  // namespace packets
