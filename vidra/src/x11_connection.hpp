#pragma once
// Every thread of this library opens its own connection. Protocol errors on these connections are
// recorded, never fatal to the process; errors on other connections go to whatever handler was
// installed before (the monitor list's connections, which these are).
#include <X11/Xlib.h>

#include <memory>
#include <string>

#include "common_qov/x11_monitors.hpp"

namespace vidra::detail {

class XConnection {
  public:
    // Opens the display named by DISPLAY, with every extension this library uses set up; null
    // when there is none.
    static std::unique_ptr<XConnection> open();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    Display* get() const { return connection_->get(); }

    // Flushes the requests made so far and returns the first error code they caused (0 for none),
    // clearing it.
    int sync_error() { return connection_->sync().error_code; }
    // The first error recorded so far, cleared, without a round trip: right after a request that
    // waited for its reply every error it caused is in.
    int take_error() { return connection_->take_error().error_code; }

  private:
    explicit XConnection(std::unique_ptr<common_qov::x11::Connection> connection)
        : connection_(std::move(connection)) {}
    std::unique_ptr<common_qov::x11::Connection> connection_;
};

Atom intern(Display* display, const char* name);

}  // namespace vidra::detail
