#pragma once
// What the monitor list, the capture library and the companion library agree on under X11:
// the ids of RandR 1.5 monitors that no output drives, the names of the displays the companion
// library makes, and a connection whose protocol errors are recorded instead of ending the
// process.
#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common_qov::x11 {

// XIDs and atoms have their top three bits clear, so an output's id never has the top bit set.
// A monitor without an output takes its name's atom with that bit set: it cannot meet an
// output's id, and it stays the same while the monitor exists (an atom lives as long as the
// server, so a monitor made again under the same name gets the same id).
inline constexpr std::uint32_t kOutputlessBit = 0x80000000u;

constexpr std::uint32_t outputless_monitor_id(Atom name) {
    return static_cast<std::uint32_t>(name & 0x7fffffffu) | kOutputlessBit;
}
constexpr bool is_outputless_monitor_id(std::uint32_t id) {
    return (id & kOutputlessBit) != 0;
}
constexpr Atom outputless_monitor_atom(std::uint32_t id) {
    return static_cast<Atom>(id & ~kOutputlessBit);
}

// The displays the companion library makes carry this prefix before their own name: in the name
// of the RandR 1.5 monitor, or in the name of the mode an output is given. That is how they are
// told from the user's own, also after the app that made them has gone.
inline constexpr std::string_view kMadeDisplayPrefix = "NuvikXR:";
std::string made_display_full_name(std::string_view name);
// The display's own name when `full` is the name of one the companion library made.
std::optional<std::string> made_display_name(std::string_view full);

// Text from the X server as UTF-8: each invalid sequence becomes U+FFFD (as the JSON writer reads it).
std::string as_utf8(std::string_view bytes);

struct OutputlessMonitor {
    std::uint32_t id = 0;
    Atom name_atom = None;
    std::string name;  // the atom's text, as UTF-8
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned width_mm = 0;
    unsigned height_mm = 0;
    bool primary = false;
};

// The active RandR 1.5 monitors that no output drives, in the server's order; empty when the
// server has no RandR 1.5.
std::vector<OutputlessMonitor> outputless_monitors(Display* display);
std::optional<OutputlessMonitor> find_outputless_monitor(Display* display, std::uint32_t id);
bool has_randr_1_5(Display* display);

// The X screen's size in pixels and millimetres (its dpi is the ratio of the two).
struct ScreenSize {
    int width = 0;
    int height = 0;
    int width_mm = 0;
    int height_mm = 0;

    bool operator==(const ScreenSize&) const = default;
};
// A size of `width` x `height` pixels at the dpi of `known` (96 dpi where it has none), so a
// screen that grows or shrinks keeps the size its picture is drawn at.
ScreenSize at_density(int width, int height, const ScreenSize& known);

// One connection per thread (Xlib is shared between threads only with care). Errors caused by
// its requests are kept per connection; errors of other connections of the process go to the
// handler that was installed before.
class Connection {
  public:
    // The display named by DISPLAY; null when there is none. `set_up` sets up the extensions the
    // caller uses, under the process's X set-up lock (RandR is always set up).
    static std::unique_ptr<Connection> open(const std::function<void(Display*)>& set_up = {});
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Display* get() const { return display_; }
    // Waits until the server has handled every request so far; the first error they caused (its
    // code 0 when none), cleared.
    XErrorEvent sync();
    // The first error recorded so far, cleared, without a round trip (right after a request that
    // waited for its reply, every error it caused is in).
    XErrorEvent take_error();
    // The error's name and the server's text for it, e.g. "BadMatch (invalid parameter attributes)".
    std::string describe(const XErrorEvent& error) const;

  private:
    explicit Connection(Display* display) : display_(display) {}
    Display* display_;
};

}  // namespace common_qov::x11
