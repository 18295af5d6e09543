#pragma once
// A window or display the user picked for capture, with its size and place when known.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "records/describe.hpp"

namespace records {

struct Target {
    std::uint32_t id = 0;
    std::string title;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> position;
    bool isWindow = false;
    bool operator==(const Target&) const = default;
};

constexpr auto describe(type_t<Target>) {
    using T = Target;
    return record("Target", field("id", &T::id), field("title", &T::title), field("size", &T::size),
                  field("position", &T::position), field("isWindow", &T::isWindow));
}

}  // namespace records
