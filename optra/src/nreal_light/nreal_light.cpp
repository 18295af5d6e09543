#include "nreal_light/nreal_light.hpp"

#include <algorithm>
#include <deque>

#include <fmt/format.h>

#include "config_json.hpp"
#include "text.hpp"

namespace optra::nreal_light {

namespace {

constexpr int kReadTimeoutMs = 250;
constexpr int kMaxUnrelated = 64;
constexpr auto kHeartbeatInterval = std::chrono::milliseconds(250);
// Sensor-hub reports that are not IMU samples, read in one call before it hands back Idle.
constexpr int kMaxSkippedReports = 64;
// A chunk never holds more than the answer carries after its 3-byte head.
constexpr std::size_t kMaxChunk = 125;
// A hub that keeps saying more chunks remain, with empty or slow ones too, must not hold the
// open for ever: the read ends with a configuration error past any of these.
constexpr std::size_t kMaxConfigBytes = 1U << 20;
constexpr int kMaxConfigChunks = 16384;  // a whole 1 MiB even in half-full chunks
constexpr auto kMaxConfigTime = std::chrono::seconds(30);

DriverError malformed() {
    return DriverError::other("Malformed packet received");
}

class NrealLightDriver final : public GlassesDevice {
  public:
    NrealLightDriver(HidDevicePtr mcu, HidDevicePtr hub, Biases biases, Clock clock)
        : clock_(std::move(clock)), hub_(std::move(hub)), biases_(biases), mcu_(std::move(mcu)) {
        last_heartbeat_ = clock_();
    }

    DriverResult<NrealMcuPacket> send_mcu_command(const NrealMcuPacket& packet) {
        auto report = serialize_mcu_packet(packet);
        if (!report) return base::make_unexpected(DriverError::other("Packet serialization failed"));
        if (auto written = mcu_->write(*report); !written)
            return base::make_unexpected(DriverError::hid(written.error()));
        const auto category = static_cast<std::uint8_t>(packet.category + 1U);
        for (int i = 0; i < kMaxUnrelated; ++i) {
            auto answer = read_mcu_packet(kReadTimeoutMs);
            if (!answer) return base::make_unexpected(answer.error());
            if (!*answer) return base::make_unexpected(DriverError::packet_timeout());
            if ((*answer)->category == category && (*answer)->command == packet.command)
                return std::move(**answer);
            pending_.push_back(std::move(**answer));
        }
        return base::make_unexpected(DriverError::other("Received too many unrelated packets"));
    }

    DriverResult<std::string> serial_number() override {
        auto answer = send_mcu_command({'3', 'C', {'x'}});
        if (!answer) return base::make_unexpected(answer.error());
        if (!detail::is_utf8(answer->data))
            return base::make_unexpected(DriverError::other("Serial number was not utf-8"));
        return detail::to_string(answer->data);
    }

    DriverResult<GlassesDisplayMode> display_mode() override {
        auto answer = send_mcu_command({'3', '3', {'x'}});
        if (!answer) return base::make_unexpected(answer.error());
        if (!answer->data.empty()) switch (answer->data[0]) {
                case '1': return GlassesDisplayMode::Mode0;
                case '2': return GlassesDisplayMode::Mode2;
                case '3': return GlassesDisplayMode::Mode1;
                case '4': return GlassesDisplayMode::Mode3;
                default: break;
            }
        return base::make_unexpected(DriverError::other("Unknown display mode"));
    }

    DriverResult<void> set_display_mode(GlassesDisplayMode mode) override {
        std::uint8_t digit = '1';
        switch (mode) {
            case GlassesDisplayMode::Mode0: digit = '1'; break;
            case GlassesDisplayMode::Mode1: digit = '3'; break;
            case GlassesDisplayMode::Mode2: digit = '2'; break;
            case GlassesDisplayMode::Mode3:
                return base::make_unexpected(DriverError::other("Display mode not supported"));
            case GlassesDisplayMode::Mode4: digit = '4'; break;
        }
        auto answer = send_mcu_command({'1', '3', {digit}});
        if (!answer) return base::make_unexpected(answer.error());
        if (answer->data.empty() || answer->data[0] != digit)
            return base::make_unexpected(DriverError::other("Display mode setting unsuccessful"));
        return {};
    }

    DriverResult<DriverEvent> next_event() override {
        const auto now = clock_();
        if (now - last_heartbeat_ > kHeartbeatInterval) {
            auto report = serialize_mcu_packet({0x40, 'K', {'x'}});
            if (!report) return base::make_unexpected(DriverError::other("Packet serialization failed"));
            if (auto written = mcu_->write(*report); !written)
                return base::make_unexpected(DriverError::hid(written.error()));
            last_heartbeat_ = now;
        }
        std::optional<NrealMcuPacket> packet;
        if (!pending_.empty()) {
            packet = std::move(pending_.front());
            pending_.pop_front();
        } else {
            auto read = read_mcu_packet(0);
            if (!read) return base::make_unexpected(read.error());
            packet = std::move(*read);
        }
        if (packet) {
            auto event = mcu_event(*packet);
            if (!event) return base::make_unexpected(event.error());
            if (*event) return **event;
        }
        for (int i = 0; i < kMaxSkippedReports; ++i) {
            std::array<std::uint8_t, 128> buffer{};
            auto n = hub_->read_timeout(buffer, kReadTimeoutMs);
            if (!n) return base::make_unexpected(DriverError::hid(n.error()));
            if (*n == 0) return base::make_unexpected(DriverError::packet_timeout());
            if (auto imu = decode_imu_report(std::span<const std::uint8_t>(buffer).first(*n), biases_))
                return *imu;
        }
        return Idle{};
    }

    std::string_view model_name() const override { return "Nreal Light"; }

  private:
    DriverResult<std::optional<NrealMcuPacket>> read_mcu_packet(int timeout_ms) {
        std::array<std::uint8_t, 64> buffer{};
        auto n = mcu_->read_timeout(buffer, timeout_ms);
        if (!n) return base::make_unexpected(DriverError::hid(n.error()));
        if (*n == 0) return std::optional<NrealMcuPacket>();
        auto packet = parse_mcu_packet(std::span<const std::uint8_t>(buffer).first(*n));
        if (!packet) return base::make_unexpected(packet.error());
        return std::optional<NrealMcuPacket>(std::move(*packet));
    }

    Clock clock_;
    std::deque<NrealMcuPacket> pending_;
    std::chrono::steady_clock::time_point last_heartbeat_;
    HidDevicePtr hub_;
    Biases biases_;
    HidDevicePtr mcu_;
};

DriverResult<std::array<std::uint8_t, 128>> send_hub_command(HidDevice& hub, std::uint8_t command,
                                                             std::uint8_t argument) {
    const std::array<std::uint8_t, 7> report{0x02, command, argument, 0, 0, 0, 0};
    if (auto written = hub.write(report); !written)
        return base::make_unexpected(DriverError::hid(written.error()));
    for (int i = 0; i < kMaxUnrelated; ++i) {
        std::array<std::uint8_t, 128> buffer{};
        auto n = hub.read_timeout(buffer, kReadTimeoutMs);
        if (!n) return base::make_unexpected(DriverError::hid(n.error()));
        if (*n == 0) return base::make_unexpected(DriverError::packet_timeout());
        if (buffer[0] == 0x02) return buffer;
    }
    return base::make_unexpected(DriverError::other("Couldn't get acknowledgement to command"));
}

DriverResult<std::vector<std::uint8_t>> read_config(HidDevice& hub, const Clock& clock) {
    const auto started = clock();
    std::vector<std::uint8_t> config;
    for (int chunks = 0; chunks < kMaxConfigChunks; ++chunks) {
        auto answer = send_hub_command(hub, 0x15, 0);
        if (!answer) return base::make_unexpected(answer.error());
        if ((*answer)[1] != 1) return config;
        const std::size_t chunk = std::min<std::size_t>((*answer)[2], kMaxChunk);
        config.insert(config.end(), answer->begin() + 3,
                      answer->begin() + static_cast<std::ptrdiff_t>(3 + chunk));
        if (config.size() > kMaxConfigBytes || clock() - started > kMaxConfigTime) break;
    }
    return base::make_unexpected(DriverError::other("Invalid glasses config format (chunks without end)"));
}

bool is_hex(std::uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::uint32_t hex_value(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10U;
    return c - 'A' + 10U;
}

}  // namespace

std::optional<std::array<std::uint8_t, 64>> serialize_mcu_packet(const NrealMcuPacket& packet) {
    if (packet.data.size() > kMaxMcuData) return std::nullopt;
    std::array<std::uint8_t, 64> out{};
    std::size_t at = 0;
    for (std::uint8_t b : {std::uint8_t{0x02}, std::uint8_t{':'}, packet.category, std::uint8_t{':'},
                           packet.command, std::uint8_t{':'}})
        out[at++] = b;
    for (std::uint8_t b : packet.data) out[at++] = b;
    for (char c : std::string_view(":0:")) out[at++] = static_cast<std::uint8_t>(c);
    const std::uint32_t crc = detail::crc32(std::span<const std::uint8_t>(out).first(at));
    for (char c : fmt::format("{:>8x}", crc)) out[at++] = static_cast<std::uint8_t>(c);
    if (at >= 63) return std::nullopt;
    out[at++] = ':';
    out[at++] = 0x03;
    return out;
}

DriverResult<NrealMcuPacket> parse_mcu_packet(std::span<const std::uint8_t> report) {
    std::array<std::uint8_t, 64> r{};
    std::copy_n(report.begin(), std::min(report.size(), r.size()), r.begin());
    if (r[0] != 0x02 || r[1] == 0x03) return base::make_unexpected(malformed());
    std::size_t end = 0;
    for (std::size_t i = 2; i < r.size(); ++i)
        if (r[i] == 0x03) {
            end = i;
            break;
        }
    if (end == 0) return base::make_unexpected(malformed());
    const std::span<const std::uint8_t> text = std::span<const std::uint8_t>(r).subspan(1, end - 1);
    std::vector<std::size_t> colons;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == ':') colons.push_back(i);
    if (colons.size() < 3) return base::make_unexpected(malformed());
    // Category and command are one byte each, both present.
    if (colons[0] + 1 >= text.size() || colons[1] + 1 >= text.size())
        return base::make_unexpected(malformed());
    if (colons[1] == colons[0] + 1 || colons[2] == colons[1] + 1) return base::make_unexpected(malformed());
    NrealMcuPacket packet;
    packet.category = text[colons[0] + 1];
    packet.command = text[colons[1] + 1];
    const std::size_t data_end = colons.size() > 3 ? colons[3] : text.size();
    packet.data.assign(text.begin() + static_cast<std::ptrdiff_t>(colons[2] + 1),
                       text.begin() + static_cast<std::ptrdiff_t>(data_end));
    return packet;
}

DriverResult<std::uint16_t> parse_ambient_light(std::span<const std::uint8_t> data) {
    if (!detail::is_utf8(data))
        return base::make_unexpected(DriverError::other("Invalid utf-8 in ambient light msg"));
    auto invalid = [] {
        return base::make_unexpected(DriverError::other("Invalid number in ambient light msg"));
    };
    std::size_t i = 0;
    if (i < data.size() && data[i] == '+') ++i;
    if (i == data.size()) return invalid();
    std::uint32_t value = 0;
    for (; i < data.size(); ++i) {
        if (!is_hex(data[i])) return invalid();
        value = value * 16 + hex_value(data[i]);
        if (value > 0xFFFF) return invalid();
    }
    return static_cast<std::uint16_t>(value);
}

DriverResult<std::optional<DriverEvent>> mcu_event(const NrealMcuPacket& packet) {
    using Out = std::optional<DriverEvent>;
    if (packet.category != '5') return Out();
    const std::string data = detail::to_string(packet.data);
    switch (packet.command) {
        case 'K':
            if (data == "UP") return Out(Key{0});
            if (data == "DN") return Out(Key{1});
            return Out();
        case 'L': {
            auto level = parse_ambient_light(packet.data);
            if (!level) return base::make_unexpected(level.error());
            return Out(AmbientLight{*level});
        }
        case 'P':
            if (data == "near") return Out(ProximityNear{});
            if (data == "away") return Out(ProximityFar{});
            return Out();
        case 'S': return Out(McuMessage{});
        default: return Out();
    }
}

DriverResult<Biases> biases_from_config(std::span<const std::uint8_t> config) {
    std::optional<config::Value> document;
    const std::size_t length = config.size();
    // The text after each start token must be UTF-8 to its end. Checked once, at the first
    // token: a later token's text is a tail of that one beginning at a '{', which valid UTF-8
    // always begins a character with, so it is valid too (checking each one would cost the
    // whole rest of the text per token).
    bool rest_is_utf8 = false;
    for (std::size_t p = 40; p + 4 < length; ++p) {
        if (config[p] != 0x0A || config[p + 1] != 0x0A || config[p + 2] != 0x7B) continue;
        auto rest = config.subspan(p + 2);
        if (!rest_is_utf8 && !detail::is_utf8(rest))
            return base::make_unexpected(
                DriverError::other("Invalid glasses config format (no start token)"));
        rest_is_utf8 = true;
        std::size_t end = rest.size();
        for (std::size_t i = 0; i + 1 < rest.size(); ++i)
            if (rest[i] == 0x0A && rest[i + 1] == 0x0A) {
                end = i;
                break;
            }
        if (end == rest.size())
            return base::make_unexpected(DriverError::other("Invalid glasses config format (no end token)"));
        document = config::parse(std::string_view(reinterpret_cast<const char*>(rest.data()), end));
        if (!document)
            return base::make_unexpected(
                DriverError::other("Invalid glasses config format (JSON parse error)"));
    }
    if (!document)
        return base::make_unexpected(DriverError::other("Invalid glasses config format (no start token)"));
    auto vector_of = [&](const char* name) -> std::optional<Vec3> {
        const config::Value* node = &*document;
        for (const char* key : {"IMU", "device_1", name})
            if (node = node->find(key); node == nullptr) return std::nullopt;
        const auto& items = node->items;
        if (items.size() < 3) return std::nullopt;
        for (std::size_t i = 0; i < 3; ++i)
            if (!items[i].is(config::Value::Kind::Number)) return std::nullopt;
        return Vec3{static_cast<float>(items[0].number), static_cast<float>(items[1].number),
                    static_cast<float>(items[2].number)};
    };
    auto accel = vector_of("accel_bias");
    auto gyro = vector_of("gyro_bias");
    if (!accel || !gyro)
        return base::make_unexpected(DriverError::other("Invalid glasses config format (no IMU biases)"));
    return Biases{*gyro, *accel};
}

std::optional<Imu> decode_imu_report(std::span<const std::uint8_t> r, const Biases& biases) {
    if (r.size() < 100 || r[0] != 1) return std::nullopt;
    auto axis = [&](std::size_t multiplier_at, std::size_t raw_at, float k) {
        const float multiplier = static_cast<float>(detail::read_le<std::uint32_t>(r, multiplier_at));
        const float divisor = static_cast<float>(detail::read_le<std::uint32_t>(r, multiplier_at + 4));
        return multiplier * static_cast<float>(detail::read_le<std::int32_t>(r, raw_at)) / divisor * k;
    };
    constexpr float kGyro = 0.017453292F;
    constexpr float kAccel = 9.81F;
    Imu imu;
    imu.timestamp = detail::read_le<std::uint64_t>(r, 44) / 1000;
    const float gx = axis(52, 60, kGyro), gy = axis(52, 64, kGyro), gz = axis(52, 68, kGyro);
    const float ax = axis(80, 88, kAccel), ay = axis(80, 92, kAccel), az = axis(80, 96, kAccel);
    imu.gyro = {gx - biases.gyro.x, -gy + biases.gyro.y, -gz + biases.gyro.z};
    imu.accel = {ax - biases.accel.x, -ay + biases.accel.y, -az + biases.accel.z};
    return imu;
}

DriverResult<GlassesDevicePtr> open_nreal_light(HidContext& hid, Clock clock) {
    if (!clock) clock = [] { return std::chrono::steady_clock::now(); };
    if (auto ok = hid.check(); !ok) return base::make_unexpected(ok.error());
    auto mcu = hid.open(kMcuVendorId, kMcuProductId);
    if (!mcu) return base::make_unexpected(mcu.error());
    auto hub = hid.open(kHubVendorId, kHubProductId);
    if (!hub) return base::make_unexpected(hub.error());
    for (std::uint8_t command : {std::uint8_t{0x19}, std::uint8_t{0x14}})
        if (auto answer = send_hub_command(**hub, command, 0); !answer)
            return base::make_unexpected(answer.error());
    auto config = read_config(**hub, clock);
    if (!config) return base::make_unexpected(config.error());
    auto biases = biases_from_config(*config);
    if (!biases) return base::make_unexpected(biases.error());
    if (auto answer = send_hub_command(**hub, 0x19, 1); !answer) return base::make_unexpected(answer.error());
    auto driver =
        std::make_unique<NrealLightDriver>(std::move(*mcu), std::move(*hub), *biases, std::move(clock));
    const NrealMcuPacket start[] = {{0x40, '3', {'1'}}, {'1', 'L', {'1'}}, {'1', 'N', {'1'}}};
    for (const NrealMcuPacket& packet : start)
        if (auto answer = driver->send_mcu_command(packet); !answer)
            return base::make_unexpected(answer.error());
    return GlassesDevicePtr(std::move(driver));
}

}  // namespace optra::nreal_light
