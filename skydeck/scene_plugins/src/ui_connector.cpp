#include "skydeck/scene_plugins/ui_connector.hpp"

#include <array>
#include <chrono>
#include <span>
#include <string>
#include <thread>
#include <utility>

#include "base/json_stream.hpp"
#include "base/local_socket.hpp"
#include "base/log.hpp"
#include "base/out.hpp"
#include "common_qov/storage_manager.hpp"
#include "skydeck/data/triggers.hpp"

namespace skydeck::scene_plugins {
namespace {

constexpr auto kIdleSleep = std::chrono::milliseconds(10);
constexpr std::size_t kReadBuffer = 1024;

std::string bytes_as_numbers(std::string_view bytes) {
    std::string out = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) out += ", ";
        out += std::to_string(static_cast<unsigned>(static_cast<unsigned char>(bytes[i])));
    }
    out += "]";
    return out;
}

void write_message(base::LocalSocketWriteHalf& writer, const ClientMessage& message) {
    std::string text = message.to_json();
    if (auto written = writer.write_all(text); !written)
        base::out::line("Failed to write to socket: {}", written.error().message);
}

void push(SharedList<ServerMessage>& list, ServerMessage message) {
    std::lock_guard lock(list.mutex);
    list.items.push_back(std::move(message));
}

}  // namespace

bool is_started_from_server(engine::Res<common_qov::CliArgs> cli_args) { return cli_args->monitor.has_value(); }
bool socket_is_disconnected(engine::Res<LocalSocket> socket) { return !socket->sender.has_value(); }

void try_connect_system(engine::ResMut<LocalSocket> socket, engine::ResMut<ConnectionTimer> timer,
                        engine::Res<engine::Time> time) {
    if (timer->timer.tick(time->delta()).just_finished()) connect_to_ui_socket(*socket);
}

void connect_to_ui_socket(LocalSocket& socket) {
    base::out::line("Attempting to connect to UI socket...");
    auto [sender, receiver] = base::unbounded<ClientMessage>();
    socket.sender = std::move(sender);  // the link counts as held from here on
    std::thread(run_ui_socket_client, std::move(receiver), socket.incoming, socket.pending).detach();
}

void run_ui_socket_client(base::Receiver<ClientMessage> receiver, std::shared_ptr<SharedList<ServerMessage>> incoming,
                          std::shared_ptr<SharedList<ClientMessage>> pending) {
    auto name = base::LocalSocketName::resolve(common_qov::kSocketName);
    if (!name) {
        base::out::line("Failed to get socket name: {}", name.error().message);
        return;
    }
    auto stream = base::LocalSocketStream::connect(*name);
    if (!stream) {
        base::out::line("Failed to connect to socket: {}", stream.error().message);
        return;
    }
    (void)stream->set_nonblocking(true);
    auto [reader, writer] = std::move(*stream).split();
    base::out::line("Successfully connected to UI socket.");
    {
        std::lock_guard lock(pending->mutex);
        for (const ClientMessage& message : pending->items) write_message(writer, message);
        pending->items.clear();
    }

    // Texts may arrive together or in parts: the splitter finds each whole one.
    std::array<char, kReadBuffer> buffer{};
    base::json::TextSplitter splitter;
    while (true) {
        if (auto outgoing = receiver.try_recv()) {
            write_message(writer, *outgoing);
            continue;
        }
        auto got = reader.read(std::span<char>(buffer));
        if (!got) {
            if (got.error().kind != base::SocketErrorKind::Other) {
                std::this_thread::sleep_for(kIdleSleep);
                continue;
            }
            base::out::line("Failed to read from socket: {}", got.error().message);
            push(*incoming, ServerMessage::of(ServerMessage::Kind::Exit));
            base::out::line("Disconnected from UI socket.");
            return;
        }
        if (*got == 0) {
            std::this_thread::sleep_for(kIdleSleep);
            continue;
        }
        splitter.feed(std::string_view(buffer.data(), *got));
        while (auto item = splitter.next()) {
            if (!*item) {
                // Bad bytes are shown as they came, like a text that is not a message.
                const auto& error = (*item).error();
                bool shown_as_bytes = !error.bytes.empty() && error.bytes.size() <= kReadBuffer;
                base::out::line("Got invalid message: {}", shown_as_bytes ? bytes_as_numbers(error.bytes) : error.message);
                continue;
            }
            const std::string& text = **item;
            auto message = ServerMessage::from_json(text);
            if (!message) {
                base::out::line("Got invalid message: {}", bytes_as_numbers(text));
                continue;
            }
            base::out::line("Got message: {}", message->to_text());
            push(*incoming, std::move(*message));
        }
    }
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
                   engine::MessageWriter<engine::AppExit> exit, engine::MessageWriter<glasses::FusionCommand> fusion) {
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
        .add_systems(Update, system(try_connect_system)
                                 .run_if(condition(is_started_from_server) && condition(socket_is_disconnected)))
        .add_systems(Update, listen_stream, write_stream, handle_events);
}

}  // namespace skydeck::scene_plugins
