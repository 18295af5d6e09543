#include "skydeck/scene_plugins/ui_link.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/byte_text.hpp"
#include "base/dropped_input.hpp"
#include "base/json_stream.hpp"
#include "base/local_socket.hpp"
#include "base/out.hpp"
#include "common_qov/storage_manager.hpp"
#include "jsonio/reader.hpp"

namespace skydeck::scene_plugins {
namespace {

constexpr auto kIdleSleep = std::chrono::milliseconds(10);
constexpr std::size_t kReadBuffer = 1024;
// A text the splitter lets through is one the message reader does not refuse for its depth.
static_assert(base::json::kMaxDepth == jsonio::Reader::kDepthLimit - 1);

// False when the write was cut half way: the link sends nothing more and must end.
bool write_message(base::LocalSocketWriteHalf& writer, const ClientMessage& message) {
    std::string text = message.to_json();
    auto written = writer.write_all(text);
    if (written) return true;
    base::out::line("Failed to write to socket: {}", written.error().message);
    return !written.error().cut;
}

// Messages that this link could not send whole wait for the next one, as those written while no
// link is held do, each once.
void keep_for_next_link(SharedList<ClientMessage>& pending, std::vector<ClientMessage> messages) {
    std::lock_guard lock(pending.mutex);
    for (auto& message : messages)
        if (std::find(pending.items.begin(), pending.items.end(), message) == pending.items.end())
            pending.items.push_back(std::move(message));
}

void push(SharedList<ServerMessage>& list, ServerMessage message) {
    std::lock_guard lock(list.mutex);
    list.items.push_back(std::move(message));
}

// Lines about what was dropped are held to what came in, over every link of the run: connecting
// again buys no new allowance.
base::DroppedInputLines& dropped_lines() {
    static base::DroppedInputLines lines;
    return lines;
}

void print_invalid(const std::string& shown) {
    std::string line = "Got invalid message: " + shown;
    if (dropped_lines().admit(line.size())) base::out::write_line(line);
}

void print_dropped_summary() {
    if (auto summary = dropped_lines().summary()) base::out::write_line(*summary);
}

// Nothing more comes over the link to carry the count of its last second.
void print_dropped_summary_at_end() {
    if (auto summary = dropped_lines().summary_at_end()) base::out::write_line(*summary);
}

}  // namespace

void run_ui_socket_client(base::Receiver<ClientMessage> receiver,
                          std::shared_ptr<SharedList<ServerMessage>> incoming,
                          std::shared_ptr<SharedList<ClientMessage>> pending, const std::stop_token& stop) {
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
    // A write cut half way ends the link: the renderer connects again later and starts clean, with
    // the message that was cut and those not yet sent.
    auto end_cut_link = [&](std::vector<ClientMessage> unsent) {
        while (auto outgoing = receiver.try_recv()) unsent.push_back(std::move(*outgoing));
        keep_for_next_link(*pending, std::move(unsent));
        print_dropped_summary_at_end();
        base::out::line("Disconnected from UI socket.");
    };
    std::vector<ClientMessage> unsent;
    {
        std::lock_guard lock(pending->mutex);
        auto& items = pending->items;
        std::size_t sent = 0;
        while (sent < items.size() && write_message(writer, items[sent])) ++sent;
        unsent.assign(std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(sent)),
                      std::make_move_iterator(items.end()));
        items.clear();
    }
    if (!unsent.empty()) {
        end_cut_link(std::move(unsent));
        return;
    }

    // Texts may arrive together or in parts: the splitter finds each whole one, and a broken one
    // costs only itself.
    std::array<char, kReadBuffer> buffer{};
    base::json::TextSplitter splitter;
    auto take_texts = [&] {
        while (auto item = splitter.next()) {
            if (!*item) {
                // Bad bytes are shown as they came, like a text that is not a message.
                const auto& error = (*item).error();
                print_invalid(error.bytes.empty() ? error.message
                                                  : base::shown_run(error.bytes, base::byte_list));
                continue;
            }
            const std::string& text = **item;
            auto message = ServerMessage::from_json(text);
            if (!message) {
                print_invalid(base::shown_run(text, base::byte_list));
                continue;
            }
            base::out::line("Got message: {}", message->to_text());
            push(*incoming, std::move(*message));
        }
        print_dropped_summary();
    };
    bool peer_gone = false;
    while (!stop.stop_requested()) {
        if (auto outgoing = receiver.try_recv()) {
            if (!write_message(writer, *outgoing)) {
                end_cut_link({std::move(*outgoing)});
                return;
            }
            continue;
        }
        auto got = reader.read(std::span<char>(buffer));
        if (!got && got.error().kind == base::SocketErrorKind::Other) {
            print_dropped_summary_at_end();
            base::out::line("Failed to read from socket: {}", got.error().message);
            push(*incoming, ServerMessage::of(ServerMessage::Kind::Exit));
            base::out::line("Disconnected from UI socket.");
            return;
        }
        if (!got || *got == 0) {
            // Nothing more is waiting: a number that ended the last read is whole, and a text left
            // open too long is dropped.
            splitter.end_of_data(base::json::TextSplitter::Clock::now());
            take_texts();
            if (!got && got.error().kind == base::SocketErrorKind::BrokenPipe && !peer_gone) {
                peer_gone = true;
                print_dropped_summary_at_end();
            }
            std::this_thread::sleep_for(kIdleSleep);
            continue;
        }
        dropped_lines().took_in(*got);
        splitter.feed(std::string_view(buffer.data(), *got));
        take_texts();
    }
    print_dropped_summary_at_end();
}

}  // namespace skydeck::scene_plugins
