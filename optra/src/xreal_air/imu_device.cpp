#include "xreal_air/xreal_air.hpp"

#include "base/out.hpp"
#include "config_json.hpp"
#include "text.hpp"

namespace optra::xreal_air {

namespace {
constexpr int kReadTimeoutMs = 250;
constexpr int kMaxAnswerReads = 64;
// Reports that are not samples, read in one call before it hands back Idle.
constexpr int kMaxSkippedReports = 64;
// A configuration answered with empty chunks stops after this many of them in a row.
constexpr int kMaxEmptyChunks = 16;
}  // namespace

std::optional<std::array<std::uint8_t, 65>> build_imu_command(std::uint8_t command_id,
                                                              std::span<const std::uint8_t> data) {
    if (data.size() > kMaxImuData) return std::nullopt;
    std::array<std::uint8_t, 65> out{};
    std::span<std::uint8_t> packet = std::span(out).subspan(1);
    packet[0] = 0xAA;
    detail::write_le16(packet, 5, static_cast<std::uint16_t>(data.size() + 3));
    packet[7] = command_id;
    for (std::size_t i = 0; i < data.size(); ++i) packet[8 + i] = data[i];
    detail::write_le32(packet, 1,
                       detail::crc32(std::span<const std::uint8_t>(packet).subspan(5, 3 + data.size())));
    return out;
}

std::optional<std::vector<std::uint8_t>> parse_imu_answer(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes[0] != 0xAA) return std::nullopt;
    auto length = detail::read_le<std::uint16_t>(bytes, 5);
    if (length < 3 || length > 59) return std::nullopt;
    std::size_t n = length - 3U;
    if (bytes.size() < 8 + n) return std::nullopt;
    return std::vector<std::uint8_t>(bytes.begin() + 8, bytes.begin() + static_cast<std::ptrdiff_t>(8 + n));
}

std::optional<Imu> decode_imu_sample(std::span<const std::uint8_t> r, const ImuBiases& biases) {
    if (r.size() < 42 || r[0] != 0x01 || r[1] != 0x02) return std::nullopt;
    auto scaled = [&](std::size_t raw_offset, float multiplier, float divisor, float k) {
        return static_cast<float>(detail::read_i24_le(r, raw_offset)) * multiplier / divisor * k;
    };
    const float gyro_mul = static_cast<float>(detail::read_le<std::uint16_t>(r, 12));
    const float gyro_div = static_cast<float>(detail::read_le<std::uint32_t>(r, 14));
    const float acc_mul = static_cast<float>(detail::read_le<std::uint16_t>(r, 27));
    const float acc_div = static_cast<float>(detail::read_le<std::uint32_t>(r, 29));
    constexpr float kGyro = 0.017453292F;
    constexpr float kAccel = 9.81F;
    Imu imu;
    imu.timestamp = detail::read_le<std::uint64_t>(r, 4) / 1000;
    imu.gyro = {scaled(18, gyro_mul, gyro_div, kGyro) + biases.gyro[0],
                scaled(21, gyro_mul, gyro_div, kGyro) + biases.gyro[2],
                scaled(24, gyro_mul, gyro_div, kGyro) + biases.gyro[1]};
    imu.accel = {scaled(33, acc_mul, acc_div, kAccel) + biases.accel[0],
                 scaled(36, acc_mul, acc_div, kAccel) + biases.accel[2],
                 scaled(39, acc_mul, acc_div, kAccel) + biases.accel[1]};
    return imu;
}

DriverResult<ImuBiases> biases_from_config(std::span<const std::uint8_t> config) {
    if (!detail::is_utf8(config))
        return base::make_unexpected(DriverError::other("Invalid glasses config (not utf-8)"));
    auto document =
        config::parse(std::string_view(reinterpret_cast<const char*>(config.data()), config.size()));
    if (!document)
        return base::make_unexpected(DriverError::other("Invalid glasses config format (JSON parse error)"));
    ImuBiases biases;
    const config::Value* imu = document->find("IMU");
    if (imu == nullptr || imu->is(config::Value::Kind::Null)) {
        base::out::line("Warning: IMU configuration not found, using default biases");
        return biases;
    }
    const config::Value* dev = imu->find("device_1");
    if (dev == nullptr || dev->is(config::Value::Kind::Null)) {
        base::out::line("Warning: IMU device configuration not found, using default biases");
        return biases;
    }
    auto vector_of = [&](const char* name) {
        std::array<float, 3> out{};
        const config::Value* array = dev->find(name);
        if (array == nullptr) return out;
        for (std::size_t i = 0; i < 3 && i < array->items.size(); ++i)
            if (array->items[i].is(config::Value::Kind::Number))
                out[i] = static_cast<float>(array->items[i].number);
        return out;
    };
    biases.accel = vector_of("accel_bias");
    biases.gyro = vector_of("gyro_bias");
    base::out::line("Accelerometer bias: {}",
                    detail::format_vec3(biases.accel[0], biases.accel[1], biases.accel[2]));
    base::out::line("Gyro bias: {}", detail::format_vec3(biases.gyro[0], biases.gyro[1], biases.gyro[2]));
    return biases;
}

ImuDevice::ImuDevice(HidDevicePtr device) : device_(std::move(device)) {
    auto config = read_config();
    if (config)
        biases_ = *config;
    else
        base::out::line("Failed to parse config: {}", config.error().display());
    base::out::line("Turning on IMU Stream");
    const std::uint8_t on = 0x01;
    if (auto started = run_imu_command(kImuCmdStream, std::span(&on, 1)); !started)
        base::out::line("Failed to start IMU stream: {}", started.error().display());
}

DriverResult<ImuBiases> ImuDevice::read_config() {
    const std::uint8_t off = 0x00;
    if (auto stopped = run_imu_command(kImuCmdStream, std::span(&off, 1)); !stopped)
        return base::make_unexpected(stopped.error());
    auto length_answer = run_imu_command(kImuCmdConfigLength, {});
    if (!length_answer) return base::make_unexpected(length_answer.error());
    if (length_answer->size() != 4) return base::make_unexpected(DriverError::other("Invalid config length"));
    const auto length = detail::read_le<std::uint32_t>(*length_answer, 0);
    if (length > kMaxConfigLength) return base::make_unexpected(DriverError::other("Invalid config length"));
    std::vector<std::uint8_t> config;
    int empty_chunks = 0;
    while (config.size() < length) {
        auto chunk = run_imu_command(kImuCmdConfigChunk, {});
        if (!chunk) return base::make_unexpected(chunk.error());
        if (chunk->empty()) {
            if (++empty_chunks >= kMaxEmptyChunks)
                return base::make_unexpected(DriverError::other("Invalid glasses config (empty chunks)"));
            continue;
        }
        empty_chunks = 0;
        config.insert(config.end(), chunk->begin(), chunk->end());
    }
    return biases_from_config(config);
}

DriverResult<std::vector<std::uint8_t>> ImuDevice::run_imu_command(std::uint8_t command_id,
                                                                   std::span<const std::uint8_t> data) {
    auto packet = build_imu_command(command_id, data);
    if (!packet) return base::make_unexpected(DriverError::other("Packet serialization failed"));
    if (auto written = device_->write(*packet); !written)
        return base::make_unexpected(DriverError::hid(written.error()));
    for (int i = 0; i < kMaxAnswerReads; ++i) {
        std::array<std::uint8_t, 64> buffer{};
        auto n = device_->read_timeout(buffer, kReadTimeoutMs);
        if (!n) return base::make_unexpected(DriverError::hid(n.error()));
        if (*n == 0) return base::make_unexpected(DriverError::packet_timeout());
        if (auto answer = parse_imu_answer(std::span<const std::uint8_t>(buffer).first(*n))) return *answer;
    }
    return base::make_unexpected(DriverError::other("Couldn't get acknowledgement to command"));
}

DriverResult<DriverEvent> ImuDevice::read_imu_sample() {
    for (int i = 0; i < kMaxSkippedReports; ++i) {
        std::array<std::uint8_t, 128> buffer{};
        auto n = device_->read_timeout(buffer, kReadTimeoutMs);
        if (!n) return base::make_unexpected(DriverError::hid(n.error()));
        if (*n == 0) return base::make_unexpected(DriverError::packet_timeout());
        if (auto imu = decode_imu_sample(std::span<const std::uint8_t>(buffer).first(*n), biases_))
            return *imu;
    }
    return Idle{};
}

}  // namespace optra::xreal_air
