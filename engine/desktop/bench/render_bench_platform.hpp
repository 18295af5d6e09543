#pragma once
// What the render bench needs of its platform (render_bench_posix.cpp, render_bench_win32.cpp):
// the display it draws on, and the process's CPU time.
#include <memory>

namespace render_bench {

// Held while the bench draws.
class Display {
  public:
    virtual ~Display() = default;
};

// On Linux a private Xvfb at 1920×1080 (its heap buffers requested, as a desktop's server with
// more clients than this one) and lavapipe as the only Vulkan driver; on Windows the desktop the
// bench runs on. None when there is no display to draw on.
std::unique_ptr<Display> open_display();

// CPU time of the whole process, every thread of it (the GPU driver's included), in milliseconds.
double process_cpu_ms();

}  // namespace render_bench
