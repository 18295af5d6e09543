#pragma once
// The link to the UI app over the local socket: one detached socket thread per connection
// attempt, stopped when the run ends, and the systems that hand messages between it and the
// engine's queues.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "base/channel.hpp"
#include "engine/engine.hpp"
#include "records/cli_args.hpp"
#include "records/messages.hpp"
#include "skydeck/scene_plugins/glasses/glasses_manager.hpp"
#include "skydeck/scene_plugins/ui_link.hpp"

namespace skydeck::scene_plugins {

// The socket threads of a run: told to stop once the frame loop has ended, so that however the
// renderer ends (Exit, a window close, a signal) the link is closed before the process goes.
struct SocketThreads {
    std::stop_source stop;
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

struct LocalSocket {
    std::optional<base::Sender<ClientMessage>> sender;  // absent: no link held
    std::shared_ptr<SharedList<ClientMessage>> pending = std::make_shared<SharedList<ClientMessage>>();
    std::shared_ptr<SharedList<ServerMessage>> incoming = std::make_shared<SharedList<ServerMessage>>();
    std::shared_ptr<SocketThreads> threads = std::make_shared<SocketThreads>();
};

struct ConnectionTimer {
    engine::Timer timer{std::chrono::seconds(2), engine::TimerMode::Repeating};
};

bool is_started_from_server(engine::Res<records::CliArgs> cli_args);
bool socket_is_disconnected(engine::Res<LocalSocket> socket);

void try_connect_system(engine::ResMut<LocalSocket> socket, engine::ResMut<ConnectionTimer> timer,
                        engine::Res<engine::Time> time);
void connect_to_ui_socket(LocalSocket& socket);
// Asks every socket thread to stop and waits for them, `within` at most; true when all ended.
bool stop_socket_threads(LocalSocket& socket, std::chrono::milliseconds within);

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
