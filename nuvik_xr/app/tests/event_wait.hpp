#pragma once
// Waiting on the event loop in tests that drive the views by hand, without a running loop.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <chrono>
#include <functional>

namespace nvx::waits {

// Processes the pending events, or waits for the next one for at most `longest`, so that what no
// event announces (a child's exit, a file) is still seen soon. A wait must not spin: that takes
// the CPU from the app, the servers and the programs the test waits on.
inline void processEvents(std::chrono::milliseconds longest = std::chrono::milliseconds(10)) {
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(longest);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Runs the event loop until `done` or the time-out; true when done. What was let go of with
// deleteLater stays until a loop deletes it.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!done() && std::chrono::steady_clock::now() < end) processEvents();
    return done();
}

// Runs the event loop until `done` or the time-out, deleting what was let go of; true when done.
inline bool runUntil(const std::function<bool()>& done,
                     std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!done() && std::chrono::steady_clock::now() < end) {
        processEvents();
        // No event loop runs here, so objects let go of later are deleted by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}

// Runs the event loop for a while.
inline void settle(std::chrono::milliseconds time) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(time);
    runUntil([&] { return !timer.isActive(); });
}

}  // namespace nvx::waits
