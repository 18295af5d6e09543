#pragma once
// The window system under SDL and its windows' native handles.
#include "engine/native_window.hpp"

#include "base/result.hpp"

#include <string>

struct SDL_Window;

namespace engine::detail {

// The kind of handle SDL's windows have (after SDL's video is up); an error for a window
// system without one a renderer here takes.
base::Result<NativeWindowSystem, std::string> sdl_window_system();
base::Result<NativeWindowHandle, std::string> sdl_native_window(SDL_Window* window);

}  // namespace engine::detail
