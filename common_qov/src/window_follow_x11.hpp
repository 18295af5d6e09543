#pragma once
// Top-level windows that move with their monitor. X windows keep their root coordinates when a
// monitor moves; Windows keeps them on their monitor, and so must we: each window that lies on a
// monitor that moves moves by that monitor's step, and no other window moves.
#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

namespace common_qov::x11 {

struct Area {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// A monitor where it is and the top-left corner it goes to.
struct MonitorMove {
    Area now;
    std::int64_t to_x = 0;
    std::int64_t to_y = 0;
};

class WindowFollow {
  public:
    // The mapped top-level windows and where each goes: read before the monitors move. A window
    // is on the monitor it overlaps most (as Windows' MonitorFromWindow has it).
    static WindowFollow plan(Display* display, const std::vector<MonitorMove>& monitors);

    // Moves the windows that no window manager places (every one when none runs); under the
    // server grab that moves the monitors, so nobody sees them apart.
    void move_unmanaged(Display* display) const;
    // Asks the window manager to move the windows it manages, by their frames. After the server
    // grab: it then handles the monitors' change before these requests.
    void ask_window_manager(Display* display) const;

    bool empty() const { return moves_.empty(); }

  private:
    struct Move {
        Window window = 0;  // the frame's client when managed, else the top-level window itself
        bool managed = false;
        std::int64_t x = 0;  // the top-level window's (the frame's) new top-left corner
        std::int64_t y = 0;
    };
    std::vector<Move> moves_;
};

}  // namespace common_qov::x11
