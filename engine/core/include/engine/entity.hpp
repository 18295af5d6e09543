#pragma once
// Entity ids: an index into the world's tables plus a generation, so an id kept after its
// entity was despawned never names the entity that later reuses the index.
#include <fmt/format.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>

namespace engine {

struct Entity {
    static constexpr std::uint32_t kInvalidIndex = std::numeric_limits<std::uint32_t>::max();

    std::uint32_t index = kInvalidIndex;
    std::uint32_t generation = 0;

    // An id that names no entity (the default value).
    static constexpr Entity placeholder() { return Entity{}; }
    constexpr bool is_placeholder() const { return index == kInvalidIndex; }
    constexpr std::uint64_t to_bits() const { return (std::uint64_t{generation} << 32) | index; }

    constexpr bool operator==(const Entity&) const = default;
    constexpr auto operator<=>(const Entity&) const = default;
};

}  // namespace engine

template <>
struct std::hash<engine::Entity> {
    std::size_t operator()(const engine::Entity& e) const noexcept {
        return std::hash<std::uint64_t>{}(e.to_bits());
    }
};

template <>
struct fmt::formatter<engine::Entity> : fmt::formatter<std::string_view> {
    template <class Ctx>
    auto format(const engine::Entity& e, Ctx& ctx) const {
        if (e.is_placeholder()) return fmt::format_to(ctx.out(), "PLACEHOLDER");
        return fmt::format_to(ctx.out(), "{}v{}", e.index, e.generation);
    }
};
