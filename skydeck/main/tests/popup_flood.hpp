#pragma once
// Floods of popups sent by a peer that plays the UI app, and whether the renderer still answers
// after them.
#include <algorithm>
#include <array>
#include <chrono>
#include <stop_token>
#include <string>
#include <thread>

#include "base/local_socket.hpp"
#include "jsonio/jsonio.hpp"
#include "skydeck/testing/renderer_program.hpp"

namespace skydeck::testing {

// `lines` lines of `width` characters `c`, each line starting with its number.
inline std::string text_block(int lines, int width, char c = 'W') {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        std::string line = std::to_string(i);
        line.resize(static_cast<std::size_t>(std::max(width, 1)), c);
        text += (i ? "\n" : "") + line;
    }
    return text;
}

struct PopupFlood {
    const char* name;
    int count;                         // popups sent
    std::string text;                  // of each
    std::chrono::milliseconds gap{0};  // between two writes; none: all in one write
};

// Takes in the renderer's output on a thread of its own while it lives: a full pipe would stop
// the renderer at its next printed line.
class OutputDrainer {
  public:
    explicit OutputDrainer(RendererProgram& renderer)
        : thread_([&renderer](const std::stop_token& stop) {
              while (!stop.stop_requested()) {
                  renderer.drain();
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          }) {}

  private:
    std::jthread thread_;
};

// Waits for "Pong" for up to a minute (the link non-blocking). False when the link ends first.
inline bool await_pong(base::LocalSocketStream& server) {
    std::array<char, 256> buffer{};
    std::string got;
    for (int i = 0; i < 6000 && got.find(R"("Pong")") == std::string::npos; ++i) {
        auto n = server.read(std::span<char>(buffer));
        if (n) {
            got.append(buffer.data(), *n);
        } else if (n.error().kind == base::SocketErrorKind::WouldBlock) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else {
            return false;
        }
    }
    return got.find(R"("Pong")") != std::string::npos;
}

// Sends the flood, then a Ping twice: true when both were answered. Each Pong comes from a frame
// after the one that answered the Ping before it, so after the second a frame with every popup
// alive has been drawn (they live two seconds). Leaves the link non-blocking.
inline bool flood_then_ping(base::LocalSocketStream& server, RendererProgram& renderer,
                            const PopupFlood& flood) {
    std::string one = R"({"ShowPopup":)";
    jsonio::append_text_string(one, flood.text);
    one += "}";
    OutputDrainer drainer(renderer);
    if (flood.gap.count() == 0) {
        std::string all;
        for (int i = 0; i < flood.count; ++i) all += one;
        if (!server.write_all(all)) return false;
    } else {
        for (int i = 0; i < flood.count; ++i) {
            if (!server.write_all(one)) return false;
            std::this_thread::sleep_for(flood.gap);
        }
    }
    if (!server.set_nonblocking(true)) return false;
    for (int round = 0; round < 2; ++round)
        if (!server.write_all(R"("Ping")") || !await_pong(server)) return false;
    return true;
}

// The end of the renderer's output, for a failure's message.
inline std::string last_words(RendererProgram& renderer) {
    const std::string& out = renderer.output();
    return out.substr(out.size() - std::min<std::size_t>(out.size(), 2000));
}

}  // namespace skydeck::testing
