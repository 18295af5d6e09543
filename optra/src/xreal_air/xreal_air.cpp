#include "xreal_air/xreal_air.hpp"

#include <deque>

#include "base/out.hpp"
#include "text.hpp"

namespace optra::xreal_air {

namespace {

constexpr int kCommandReadTimeoutMs = 1000;
constexpr int kMaxUnrelatedPackets = 64;

enum class Wanted { Control, Sensor };

struct Found {
    HidDevicePtr device;
    Model model;
};

DriverResult<Found> find_xreal_air_interface(HidContext& hid, Wanted wanted) {
    if (auto ok = hid.check(); !ok) return base::make_unexpected(ok.error());
    for (const HidDeviceInfo& info : hid.devices()) {
        if (info.vendor_id != kVendorId) continue;
        auto model = model_for_product(info.product_id);
        if (!model) continue;
        std::int32_t interface =
            wanted == Wanted::Control ? model->control_interface : model->sensor_interface;
        if (info.interface_number != interface) continue;
        auto device = hid.open_path(info);
        if (!device) return base::make_unexpected(device.error());
        return Found{std::move(*device), *model};
    }
    return base::make_unexpected(DriverError::not_found());
}

class XrealAirDriver final : public GlassesDevice {
  public:
    XrealAirDriver(ImuDevice imu, HidDevicePtr control, Model model)
        : control_(std::move(control)), imu_(std::move(imu)), model_(model) {}

    DriverResult<std::string> serial_number() override {
        auto answer = run_mcu_command(kCmdGetSerial, {});
        if (!answer) return base::make_unexpected(answer.error());
        // A serial answer without its leading byte reads as an empty serial number.
        std::span<const std::uint8_t> text(*answer);
        if (!text.empty()) text = text.subspan(1);
        if (!detail::is_utf8(text))
            return base::make_unexpected(DriverError::other("Serial number was not utf-8"));
        return detail::to_string(text);
    }

    DriverResult<DriverEvent> next_event() override {
        if (!pending_.empty()) {
            McuPacket packet = std::move(pending_.front());
            pending_.pop_front();
            if (auto key = key_of(packet)) return *key;
        } else {
            std::array<std::uint8_t, 64> buffer{};
            auto n = control_->read_timeout(buffer, 0);
            if (!n) return base::make_unexpected(DriverError::hid(n.error()));
            if (*n > 0) {
                auto packet = parse_mcu_packet(std::span<const std::uint8_t>(buffer).first(*n));
                if (!packet) return base::make_unexpected(packet.error());
                if (auto key = key_of(*packet)) return *key;
            }
        }
        return imu_.read_imu_sample();
    }

    DriverResult<GlassesDisplayMode> display_mode() override {
        auto answer = run_mcu_command(kCmdGetDisplayMode, {});
        if (!answer) return base::make_unexpected(answer.error());
        if (answer->size() < 2) return base::make_unexpected(DriverError::other("Unknown display mode"));
        auto mode = display_mode_from_value((*answer)[1]);
        if (!mode) return base::make_unexpected(DriverError::other("Unknown display mode"));
        return *mode;
    }

    DriverResult<void> set_display_mode(GlassesDisplayMode mode) override {
        const std::uint8_t value = display_mode_value(mode);
        auto answer = run_mcu_command(kCmdSetDisplayMode, std::span(&value, 1));
        if (!answer) return base::make_unexpected(answer.error());
        if (answer->empty() || (*answer)[0] != 0)
            return base::make_unexpected(DriverError::other("Display mode setting unsuccessful"));
        return {};
    }

    std::string_view model_name() const override { return model_.name; }

  private:
    static std::optional<DriverEvent> key_of(const McuPacket& packet) {
        // A key packet must carry its key byte; one without it is dropped like any other packet.
        if (packet.command_id != kMsgKey || packet.data.empty()) return std::nullopt;
        return Key{static_cast<std::uint8_t>(packet.data[0] - 1U)};
    }

    DriverResult<std::vector<std::uint8_t>> run_mcu_command(std::uint16_t command_id,
                                                            std::span<const std::uint8_t> data) {
        auto packet = build_mcu_packet(command_id, data);
        if (!packet) return base::make_unexpected(DriverError::other("Packet serialization failed"));
        if (auto written = control_->write(*packet); !written)
            return base::make_unexpected(DriverError::hid(written.error()));
        for (int i = 0; i < kMaxUnrelatedPackets; ++i) {
            std::array<std::uint8_t, 64> buffer{};
            auto n = control_->read_timeout(buffer, kCommandReadTimeoutMs);
            if (!n) return base::make_unexpected(DriverError::hid(n.error()));
            if (*n == 0) return base::make_unexpected(DriverError::packet_timeout());
            auto answer = parse_mcu_packet(std::span<const std::uint8_t>(buffer).first(*n));
            if (!answer) return base::make_unexpected(answer.error());
            if (answer->command_id == command_id) return std::move(answer->data);
            pending_.push_back(std::move(*answer));
        }
        return base::make_unexpected(DriverError::other("Received too many unrelated packets"));
    }

    // Members go in reverse order: the sensor device is closed first, then the control device.
    HidDevicePtr control_;
    std::deque<McuPacket> pending_;
    ImuDevice imu_;
    Model model_;
};

}  // namespace

std::optional<Model> model_for_product(std::uint16_t product_id) {
    for (const Model& model : kModels)
        if (model.product_id == product_id) return model;
    return std::nullopt;
}

DriverResult<GlassesDevicePtr> open_xreal_air(HidContext& hid) {
    auto control = find_xreal_air_interface(hid, Wanted::Control);
    if (!control) return base::make_unexpected(control.error());
    auto sensor = find_xreal_air_interface(hid, Wanted::Sensor);
    if (!sensor) return base::make_unexpected(sensor.error());
    auto driver = std::make_unique<XrealAirDriver>(ImuDevice(std::move(sensor->device)),
                                                   std::move(control->device), control->model);
    if (auto serial = driver->serial_number(); !serial)
        base::out::line("Failed to read Serial {}", serial.error().display());
    return GlassesDevicePtr(std::move(driver));
}

}  // namespace optra::xreal_air
