#pragma once
// The seam between the shared capturer and the platform's capture engine and listing.
#include <memory>
#include <utility>

#include "base/channel.hpp"
#include "base/result.hpp"
#include "vidra/capturer.hpp"

namespace vidra::detail {

class Engine {
  public:
    Engine() = default;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    virtual ~Engine() = default;

    // Starts the capture thread and returns once it runs; throws FatalError when it cannot.
    virtual void start() = 0;
    // Ends the capture thread and joins it; throws FatalError when never started.
    virtual void stop() = 0;
    // The capture has ended on its own since it was started: its target closed or went away.
    virtual bool closed() const = 0;
};

base::Result<std::unique_ptr<Engine>, AudioError> make_engine(const CaptureOptions& options,
                                                              base::Sender<CaptureFrame> frames);

// Width and height of the target as the system reports it now (0, 0 when it cannot tell); the
// primary monitor when there is no target.
std::pair<double, double> base_size(const std::optional<CaptureTarget>& target);

}  // namespace vidra::detail
