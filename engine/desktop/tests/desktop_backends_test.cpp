// The back ends made from the back-end choice, where there is no display: what cannot be had is
// named with the stage that failed, and a set that nothing here serves never opens the window
// system.
#include "engine/desktop_backends.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
using namespace engine;

TEST(DesktopBackends, WhatCannotBeHadIsNamedWithTheStageThatFailed) {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    struct Case {
        std::uint8_t backends;
        DesktopError::Stage stage;
        const char* reason;
    };
    const Case cases[] = {
        {Backends::Metal, DesktopError::Stage::Backend, "no usable GPU back end in METAL"},
        {static_cast<std::uint8_t>(Backends::Gl | Backends::Metal), DesktopError::Stage::Backend,
         "no usable GPU back end in"},
        // Chosen, but there is no display for the shell.
        {Backends::Vulkan, DesktopError::Stage::Shell, "cannot start the window system"},
        {Backends::Dx12, DesktopError::Stage::Shell, "cannot start the window system"},
    };
    for (const Case& c : cases) {
        DesktopOptions options;
        options.renderer.settings.backends.bits = c.backends;
        auto made = DesktopBackends::create(options);
        ASSERT_FALSE(made) << int(c.backends);
        EXPECT_EQ(made.error().stage, c.stage) << int(c.backends) << ": " << made.error().reason;
        EXPECT_EQ(made.error().reason.rfind(c.reason, 0), 0u) << made.error().reason;
    }
}

}  // namespace
