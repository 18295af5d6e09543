#pragma once
// Device objects that frames still on the device may use, each kept until the frame after which
// it is free. Frames that show nothing new are not drawn and do not move the count on, so what
// waits is also freed once the device has done every frame it was given.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace engine::detail {

class Graveyard {
  public:
    // `release` runs once the frames numbered below `due` are done.
    void bury(std::uint64_t due, std::function<void()> release) {
        buried_.emplace_back(due, std::move(release));
    }
    // Frames numbered below `frame` are done.
    void release_due(std::uint64_t frame) {
        std::erase_if(buried_, [frame](auto& entry) {
            if (entry.first > frame) return false;
            entry.second();
            return true;
        });
    }
    // Every frame given to the device is done.
    void release_all() {
        for (auto& entry : buried_) entry.second();
        buried_.clear();
    }
    std::size_t size() const { return buried_.size(); }

  private:
    std::vector<std::pair<std::uint64_t, std::function<void()>>> buried_;
};

}  // namespace engine::detail
