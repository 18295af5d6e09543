#pragma once
// The link to the UI app over the local socket: one detached socket thread per connection
// attempt, and the systems that hand messages between it and the engine's queues.
#include <memory>
#include <optional>

#include "base/channel.hpp"
#include "common_qov/data/cli_args.hpp"
#include "engine/engine.hpp"
#include "ipc_messages/messages.hpp"
#include "skydeck/glasses/glasses_manager.hpp"
#include "skydeck/scene_plugins/ui_link.hpp"

namespace skydeck::scene_plugins {

struct LocalSocket {
    std::optional<base::Sender<ClientMessage>> sender;  // absent: no link held
    std::shared_ptr<SharedList<ClientMessage>> pending = std::make_shared<SharedList<ClientMessage>>();
    std::shared_ptr<SharedList<ServerMessage>> incoming = std::make_shared<SharedList<ServerMessage>>();
};

struct ConnectionTimer {
    engine::Timer timer{std::chrono::seconds(2), engine::TimerMode::Repeating};
};

bool is_started_from_server(engine::Res<common_qov::CliArgs> cli_args);
bool socket_is_disconnected(engine::Res<LocalSocket> socket);

void try_connect_system(engine::ResMut<LocalSocket> socket, engine::ResMut<ConnectionTimer> timer,
                        engine::Res<engine::Time> time);
void connect_to_ui_socket(LocalSocket& socket);

void listen_stream(engine::ResMut<LocalSocket> socket, engine::MessageWriter<ServerMessage> messages);
void write_stream(engine::ResMut<LocalSocket> socket, engine::MessageReader<ClientMessage> messages);
void handle_events(engine::MessageReader<ServerMessage> messages,
                   engine::Query<engine::Window&, engine::With<engine::PrimaryWindow>> windows,
                   engine::Commands commands, engine::MessageWriter<ClientMessage> replies,
                   engine::MessageWriter<engine::AppExit> exit,
                   engine::MessageWriter<glasses::FusionCommand> fusion);

struct UiConnectorPlugin {
    void build(engine::App& app);
};

}  // namespace skydeck::scene_plugins
