#pragma once
// The renderer's end of the local socket to the UI app: the socket thread and the lists it shares
// with the engine's systems. Engine-free, so that it builds wherever the socket library does.
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

#include "base/channel.hpp"
#include "records/messages.hpp"

namespace skydeck::scene_plugins {

using records::ClientMessage;
using records::ServerMessage;

template <class T>
struct SharedList {
    std::mutex mutex;
    std::vector<T> items;
};

// The socket thread's body. The renderer passes a token that is never stopped: the thread
// lives as long as the process. A stopped token ends it at its next turn, closing the pipe. A
// write cut half way (the UI app did not read for 5 s) ends it too, with the message that was cut
// and those not yet sent back in `pending`, so that the next link starts clean with them.
void run_ui_socket_client(base::Receiver<ClientMessage> receiver,
                          std::shared_ptr<SharedList<ServerMessage>> incoming,
                          std::shared_ptr<SharedList<ClientMessage>> pending,
                          const std::stop_token& stop = {});

}  // namespace skydeck::scene_plugins
