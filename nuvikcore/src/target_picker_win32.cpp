// Windows: this build shows no system picker.
#include "target_picker.hpp"

namespace nuvikcore {

namespace {

class NoPicker final : public TargetPicker {
  public:
    bool supported() const override { return false; }
    bool start(Done) override { return false; }
    void stop() override {}
};

}  // namespace

std::unique_ptr<TargetPicker> platform_target_picker() {
    return std::make_unique<NoPicker>();
}

}  // namespace nuvikcore
