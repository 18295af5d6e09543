#pragma once
// The UI app's end of the link, for tests that play the UI app to a renderer.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <utility>

#include "base/local_socket.hpp"

namespace skydeck::testing {

// Binds the UI app's socket in this process's runtime folder, accepting without blocking; call
// under ASSERT_NO_FATAL_FAILURE.
inline void listen_as_ui_app(std::optional<base::LocalSocketListener>& listener) {
    auto name = base::LocalSocketName::resolve("nuvikxr.sock");
    ASSERT_TRUE(name);
    auto bound = base::LocalSocketListener::bind(*name);
    ASSERT_TRUE(bound) << bound.error().message;
    ASSERT_TRUE(bound->set_nonblocking(true));
    listener.emplace(std::move(*bound));
}

// The renderer's connection, accepted within 15 s.
inline base::Result<base::LocalSocketStream, base::SocketError> accept_renderer(
    base::LocalSocketListener& listener) {
    base::Result<base::LocalSocketStream, base::SocketError> server =
        base::make_unexpected(base::SocketError{});
    for (int i = 0; i < 1500 && !server; ++i) {
        server = listener.accept();
        if (!server) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return server;
}

}  // namespace skydeck::testing
