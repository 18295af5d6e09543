#pragma once
// The glasses side as far as the shell needs it: the bridge resource, the fusion commands and
// the plugin that passes them on. This stand-in opens no glasses; the glasses subsystem
// replaces it with the real worker and head tracking.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common_qov/data/ar_device_type.hpp"
#include "engine/app.hpp"
#include "lodex/persistent.hpp"
#include "skydeck/data/glass_state.hpp"

namespace skydeck::glasses {

enum class FusionCommand : std::uint8_t { StartCalibration, StopCalibration, ResetCalibration, Shutdown };

// The scene's end of the glasses bridge. Here it only keeps what it was made with and the
// commands handed to it.
class ArBridge {
public:
    static ArBridge create(std::optional<common_qov::ArDeviceType> kind, std::string data_folder);

    void send_command(FusionCommand command) { sent_.push_back(command); }
    const std::vector<FusionCommand>& sent() const { return sent_; }
    const std::optional<common_qov::ArDeviceType>& device() const { return device_; }
    const std::string& data_folder() const { return data_folder_; }

private:
    std::optional<common_qov::ArDeviceType> device_;
    std::string data_folder_;
    std::vector<FusionCommand> sent_;
};

// The connected glasses' state; present only while glasses are connected.
using GlassStatePersistent = lodex::Persistent<data::GlassState>;

// Passes every FusionCommand written in the frame on to the bridge, before the fixed steps.
void glasses_event_system(engine::MessageReader<FusionCommand> commands, engine::ResMut<ArBridge> bridge);

struct GlassesManagerPlugin {
    void build(engine::App& app);
};

}  // namespace skydeck::glasses
