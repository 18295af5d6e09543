#pragma once
// A capturer without a platform engine, for tests of code that drives one: the test sends the
// frames itself. Start and stop behave as for a real capturer (stopping one that was never started
// throws FatalError) and are counted.
#include <atomic>
#include <memory>
#include <utility>

#include "base/channel.hpp"
#include "vidra/capturer.hpp"

namespace vidra::scripted {

struct Counts {
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
};

struct ScriptedCapturer {
    Capturer capturer;
    base::Sender<CaptureFrame> frames;  // what the test delivers
    std::shared_ptr<Counts> counts;
    // Set by the test: the capture has ended as when its target closes (`capture_closed`).
    std::shared_ptr<std::atomic<bool>> closed;
};

// Who holds sending ends of the frame channel: the engine as well as the test (as a real engine
// does, so the channel stays open while the capturer lives), or the test alone (dropping its
// sender then closes the channel, as when every sender of a capture is gone).
enum class Senders { EngineAndTest, TestOnly };

ScriptedCapturer make_capturer(CaptureOptions options, Senders senders = Senders::EngineAndTest);

}  // namespace vidra::scripted
