#include "vidra/scripted.hpp"

#include "engine.hpp"
#include "vidra/fatal.hpp"

namespace vidra::scripted {

namespace {

class ScriptedEngine final : public detail::Engine {
  public:
    ScriptedEngine(base::Sender<CaptureFrame> frames, std::shared_ptr<Counts> counts,
                   std::shared_ptr<std::atomic<bool>> closed)
        : frames_(std::move(frames)), counts_(std::move(counts)), closed_(std::move(closed)) {}

    void start() override {
        started_ = true;
        ++counts_->starts;
    }
    void stop() override {
        if (!started_) throw FatalError("Capture was not started");
        started_ = false;
        ++counts_->stops;
    }
    bool closed() const override { return closed_->load(); }

  private:
    base::Sender<CaptureFrame> frames_;  // held like a real engine's, so the channel stays open
    std::shared_ptr<Counts> counts_;
    std::shared_ptr<std::atomic<bool>> closed_;
    bool started_ = false;
};

}  // namespace

ScriptedCapturer make_capturer(CaptureOptions options, Senders senders) {
    auto [sender, receiver] = base::unbounded<CaptureFrame>();
    auto counts = std::make_shared<Counts>();
    auto closed = std::make_shared<std::atomic<bool>>(false);
    auto engine = std::make_unique<ScriptedEngine>(
        senders == Senders::EngineAndTest ? sender : base::Sender<CaptureFrame>{}, counts, closed);
    return {Capturer(std::move(options), std::move(engine), std::move(receiver)), std::move(sender),
            std::move(counts), std::move(closed)};
}

}  // namespace vidra::scripted
