#pragma once
// One offscreen Qt application for a test program, made before its first test; and waiting on
// the event loop for asynchronous work.
#include <QCoreApplication>

#include <chrono>
#include <functional>

#include <qcoro/qcorotask.h>

namespace nvx::testing {

// Runs the event loop until `done` or the time-out; true when done.
bool runUntil(const std::function<bool()>& done,
              std::chrono::milliseconds timeout = std::chrono::seconds(60));

// Runs the event loop for a while (for things that must not happen).
void runFor(std::chrono::milliseconds time);

template <class T>
bool finish(QCoro::Task<T>& task, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return runUntil([&task] { return task.isReady(); }, timeout);
}

}  // namespace nvx::testing
