#include "vidra/scripted.hpp"

#include "engine.hpp"
#include "vidra/fatal.hpp"

namespace vidra::scripted {

namespace {

class ScriptedEngine final : public detail::Engine {
  public:
    ScriptedEngine(base::Sender<CaptureFrame> frames, std::shared_ptr<Counts> counts)
        : frames_(std::move(frames)), counts_(std::move(counts)) {}

    void start() override {
        started_ = true;
        ++counts_->starts;
    }
    void stop() override {
        if (!started_) throw FatalError("Capture was not started");
        started_ = false;
        ++counts_->stops;
    }

  private:
    base::Sender<CaptureFrame> frames_;  // held like a real engine's, so the channel stays open
    std::shared_ptr<Counts> counts_;
    bool started_ = false;
};

}  // namespace

ScriptedCapturer make_capturer(CaptureOptions options, Senders senders) {
    auto [sender, receiver] = base::unbounded<CaptureFrame>();
    auto counts = std::make_shared<Counts>();
    auto engine = std::make_unique<ScriptedEngine>(
        senders == Senders::EngineAndTest ? sender : base::Sender<CaptureFrame>{}, counts);
    return {Capturer(std::move(options), std::move(engine), std::move(receiver)), std::move(sender),
            std::move(counts)};
}

}  // namespace vidra::scripted
