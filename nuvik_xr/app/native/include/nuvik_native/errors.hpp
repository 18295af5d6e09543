#pragma once
// The bridge's errors. `NativeError` carries the library's message for the calls that can fail;
// `NativePanic` a fault inside the library. Their text forms are "NativeError(message)" and
// "NativePanic(message)".
#include <stdexcept>
#include <string>

namespace nuvik_native {

class NativeError : public std::runtime_error {
  public:
    explicit NativeError(std::string message)
        : std::runtime_error("NativeError(" + message + ")"), message_(std::move(message)) {}
    const std::string& message() const { return message_; }

  private:
    std::string message_;
};

class NativePanic : public std::runtime_error {
  public:
    explicit NativePanic(std::string message)
        : std::runtime_error("NativePanic(" + message + ")"), message_(std::move(message)) {}
    const std::string& message() const { return message_; }

  private:
    std::string message_;
};

// The bridge used in the wrong state: initialised twice, used before it is, or a library of
// another build.
class NativeStateError : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

// Everything else that fails a call: an error reply to a function without an error of its own
// (the raw reply is in the text), an unsupported action, an entry missing from the library.
class NativeCallError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kNotInitialised =
    "NativeLib has not been initialised: call NativeLib.init first";
inline constexpr const char* kInitialisedTwice = "NativeLib must not be initialised twice";

}  // namespace nuvik_native
