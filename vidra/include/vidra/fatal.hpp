#pragma once
// Conditions the caller cannot recover from (a listing the system refuses, stopping a capture that
// never started, ...) end the calling thread's work with this exception and its message. A thread
// that calls into the library catches it at its top; nothing else is returned to the caller.
#include <stdexcept>
#include <string>

namespace vidra {

class FatalError : public std::runtime_error {
  public:
    explicit FatalError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace vidra
