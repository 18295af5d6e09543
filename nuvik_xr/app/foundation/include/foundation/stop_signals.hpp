#pragma once
// The system's requests that the app stop. SIGTERM, SIGINT and SIGHUP (a logout, a closed terminal,
// Ctrl+C) are logged and handed to the event loop; one that the app was started with ignored
// stays ignored. Windows sends none of them: there the session's end is the request, and it
// leaves no time to wait for anything.
#include <functional>

namespace nvx {

struct StopRequests {
    // A stop signal, on the event loop.
    std::function<void()> signal;
    // The session's end, at once: the app is ended right after.
    std::function<void()> sessionEnd;
};

// From now on; before the event loop runs.
void onStopRequests(StopRequests requests);

}  // namespace nvx
