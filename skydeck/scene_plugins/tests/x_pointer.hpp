#pragma once
// Where the X server's pointer is, and a window that records clicks (kept apart: Xlib's macros
// clash with the test framework).
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace skydeck::screens {

// Root-window coordinates of the pointer on $DISPLAY; (-1, -1) without a display.
glm::ivec2 pointer_position();

// A mapped window of its own on $DISPLAY that records the button events it receives.
class XClickTarget {
  public:
    struct Event {
        bool press = false;
        unsigned int button = 0;
        int x = 0, y = 0;
    };
    XClickTarget(int width, int height);
    ~XClickTarget();
    XClickTarget(const XClickTarget&) = delete;
    XClickTarget& operator=(const XClickTarget&) = delete;

    bool ok() const { return window_ != 0; }
    std::uint32_t id() const { return static_cast<std::uint32_t>(window_); }
    // The button events that arrived, waiting up to a second for `count` of them.
    std::vector<Event> events(std::size_t count);

  private:
    void* display_ = nullptr;
    unsigned long window_ = 0;
};

}  // namespace skydeck::screens
