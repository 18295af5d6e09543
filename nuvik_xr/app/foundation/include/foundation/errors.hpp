#pragma once
// Errors at the boundary of what the user started: logged and shown as the red notice. An
// error raised from a plain message reads "Exception: " + the message; other errors show their
// own text form. Errors of a step that nobody waits for go to the app-wide report (the log)
// and never end the app.
#include <QString>

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include <qcoro/qcorotask.h>

namespace nvx {

// An error raised from a plain message.
class AppException : public std::runtime_error {
  public:
    explicit AppException(const std::string& message) : std::runtime_error("Exception: " + message) {}
};

// The text the user is shown for an error.
QString errorText(std::exception_ptr error);

// Runs `operation`; a failure is logged and shown as the red notice. Completes either way.
QCoro::Task<> guarded(QCoro::Task<> operation);

// Starts `step` without waiting for it; a failure goes to the app-wide report.
void detach(QCoro::Task<> step);
// The same for a step whose result nobody needs.
template <class T>
void detach(QCoro::Task<T> step) {
    detach([](QCoro::Task<T> running) -> QCoro::Task<> { co_await std::move(running); }(std::move(step)));
}

// The app-wide report of errors that nothing caught.
void reportUnhandled(std::exception_ptr error);

}  // namespace nvx
