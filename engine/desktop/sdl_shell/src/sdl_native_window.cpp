#include "sdl_native_window.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <string_view>

namespace engine::detail {

base::Result<NativeWindowSystem, std::string> sdl_window_system() {
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string_view name = driver ? driver : "none";
    if (name == "x11") return NativeWindowSystem::Xlib;
    if (name == "windows") return NativeWindowSystem::Win32;
    return base::make_unexpected("SDL's window system '" + std::string(name) +
                                 "' has no window handles a renderer here takes");
}

base::Result<NativeWindowHandle, std::string> sdl_native_window(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return base::make_unexpected(std::string(SDL_GetError()));
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return XlibWindowHandle{info.info.x11.display, info.info.x11.window};
#endif
#if defined(SDL_VIDEO_DRIVER_WINDOWS)
    if (info.subsystem == SDL_SYSWM_WINDOWS)
        return Win32WindowHandle{info.info.win.window, info.info.win.hinstance};
#endif
    return base::make_unexpected(std::string("the window has no handle of a window system this build knows"));
}

}  // namespace engine::detail
