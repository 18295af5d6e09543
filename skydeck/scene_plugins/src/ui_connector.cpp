#include "skydeck/scene_plugins/ui_connector.hpp"

#include <thread>
#include <utility>

#include "base/log.hpp"
#include "base/out.hpp"
#include "skydeck/data/triggers.hpp"

namespace skydeck::scene_plugins {

bool is_started_from_server(engine::Res<records::CliArgs> cli_args) {
    return cli_args->monitor.has_value();
}
bool socket_is_disconnected(engine::Res<LocalSocket> socket) {
    return !socket->sender.has_value();
}

void try_connect_system(engine::ResMut<LocalSocket> socket, engine::ResMut<ConnectionTimer> timer,
                        engine::Res<engine::Time> time) {
    if (timer->timer.tick(time->delta()).just_finished()) connect_to_ui_socket(*socket);
}

void connect_to_ui_socket(LocalSocket& socket) {
    base::out::line("Attempting to connect to UI socket...");
    auto [sender, receiver] = base::unbounded<ClientMessage>();
    socket.sender = std::move(sender);  // the link counts as held from here on
    std::shared_ptr<SocketThreads> threads = socket.threads;
    {
        std::lock_guard lock(threads->mutex);
        ++threads->running;
    }
    std::thread([receiver = std::move(receiver), incoming = socket.incoming, pending = socket.pending,
                 threads]() mutable {
        run_ui_socket_client(std::move(receiver), std::move(incoming), std::move(pending),
                             threads->stop.get_token());
        std::lock_guard lock(threads->mutex);
        --threads->running;
        threads->ended.notify_all();
    }).detach();
}

bool stop_socket_threads(LocalSocket& socket, std::chrono::milliseconds within) {
    SocketThreads& threads = *socket.threads;
    threads.stop.request_stop();
    std::unique_lock lock(threads.mutex);
    return threads.ended.wait_for(lock, within, [&] { return threads.running == 0; });
}

void listen_stream(engine::ResMut<LocalSocket> socket, engine::MessageWriter<ServerMessage> messages) {
    std::lock_guard lock(socket->incoming->mutex);
    for (auto& message : socket->incoming->items) messages.write(std::move(message));
    socket->incoming->items.clear();
}

void write_stream(engine::ResMut<LocalSocket> socket, engine::MessageReader<ClientMessage> messages) {
    for (const ClientMessage& message : messages.read()) {
        if (socket->sender) {
            if (auto sent = socket->sender->send(message); !sent) {
                base::out::line("Failed to send message to socket: {}", "sending on a closed channel");
                socket->sender.reset();
                return;  // the rest follow in the next run, into pending
            }
            continue;
        }
        bool known = false;
        {
            std::lock_guard lock(socket->pending->mutex);
            for (const auto& queued : socket->pending->items)
                if (queued == message) known = true;
        }
        if (known) continue;
        base::out::line("Socket is not connected, adding message to pending messages");
        std::lock_guard lock(socket->pending->mutex);
        socket->pending->items.push_back(message);
    }
}

void handle_events(engine::MessageReader<ServerMessage> messages,
                   engine::Query<engine::Window&, engine::With<engine::PrimaryWindow>> windows,
                   engine::Commands commands, engine::MessageWriter<ClientMessage> replies,
                   engine::MessageWriter<engine::AppExit> exit,
                   engine::MessageWriter<glasses::FusionCommand> fusion) {
    using Kind = ServerMessage::Kind;
    for (const ServerMessage& message : messages.read()) {
        switch (message.kind) {
            case Kind::Ping: replies.write(ClientMessage::of(ClientMessage::Kind::Pong)); break;
            case Kind::Pong: break;
            case Kind::Exit: exit.write(engine::AppExit::success()); break;
            case Kind::MoveMouseToArSpace: {
                auto window = windows.single();
                if (!window) {
                    base::log::info("skydeck::scene_plugins::ui_connector",
                                    "no single primary window to move the mouse to");
                    break;
                }
                engine::Window& w = *window;
                double scale = w.resolution.effective_scale();
                glm::dvec2 centre{w.width() / 2.0f, w.height() / 2.0f};
                w.cursor_position = centre * scale;
                w.focused = true;
                break;
            }
            case Kind::Activate: commands.trigger(data::ActivateMonitorTrigger{message.window}); break;
            case Kind::Deactivate: commands.trigger(data::DeactivateMonitorTrigger{message.window}); break;
            case Kind::ShowPopup: commands.trigger(data::ShowPopupTrigger{message.text}); break;
            case Kind::StartCalibration:
                base::out::line("Server requested calibration");
                fusion.write(glasses::FusionCommand::StartCalibration);
                break;
        }
    }
}

void UiConnectorPlugin::build(engine::App& app) {
    using namespace engine;
    app.insert_resource(LocalSocket{})
        .insert_resource(ConnectionTimer{})
        .add_message<ClientMessage>()
        .add_message<ServerMessage>()
        .add_message<glasses::FusionCommand>()
        .add_systems(Update,
                     system(try_connect_system)
                         .run_if(condition(is_started_from_server) && condition(socket_is_disconnected)))
        .add_systems(Update, listen_stream, write_stream, handle_events);
}

}  // namespace skydeck::scene_plugins
