#pragma once
// Xlib is not thread-safe by default, so every thread of this library opens its own connection.
// Protocol errors on these connections are recorded, never fatal to the process; errors on other
// connections go to whatever handler was installed before.
#include <X11/Xlib.h>

#include <memory>
#include <string>

namespace vidra::detail {

class XConnection {
  public:
    // Opens the display named by DISPLAY; null when there is none.
    static std::unique_ptr<XConnection> open();
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    Display* get() const { return display_; }

    // Flushes the requests made so far and returns the first error code they caused (0 for none),
    // clearing it.
    int sync_error();
    // The first error recorded so far, cleared, without a round trip: right after a request that
    // waited for its reply every error it caused is in.
    int take_error();

  private:
    explicit XConnection(Display* display) : display_(display) {}
    Display* display_;
};

Atom intern(Display* display, const char* name);

}  // namespace vidra::detail
