#include "skydeck/glasses/glasses_manager.hpp"

#include <utility>

namespace skydeck::glasses {

ArBridge ArBridge::create(std::optional<common_qov::ArDeviceType> kind, std::string data_folder) {
    ArBridge bridge;
    bridge.device_ = kind;
    bridge.data_folder_ = std::move(data_folder);
    return bridge;
}

void glasses_event_system(engine::MessageReader<FusionCommand> commands, engine::ResMut<ArBridge> bridge) {
    for (const FusionCommand& command : commands.read()) bridge->send_command(command);
}

void GlassesManagerPlugin::build(engine::App& app) {
    app.add_message<FusionCommand>().add_systems(engine::FixedPreUpdate, glasses_event_system);
}

}  // namespace skydeck::glasses
