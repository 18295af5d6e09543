#include "skydeck/screens/layouts.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace skydeck::screens {
namespace {

using common_qov::RenderingWindow;

constexpr float kHorizontalGap = 0.1f;
constexpr float kVerticalGap = 0.05f;
constexpr float kLargestYaw = 1.0471976f;  // pi / 3
constexpr float kCentreDepth = -2.5f;
constexpr float kDepthCorrection = 0.1f;

// Float to signed 32-bit, truncated toward zero and saturated; NaN gives 0.
std::int32_t saturating_i32(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

}  // namespace

glm::vec2 screen_world_size(float width, float height, float fov) {
    const float longer = std::max(width, height);
    if (!(longer > 0.0f)) return {0.0f, 0.0f};
    const float s = (fov / 45.0f * 6.0f) / longer;
    return {width * s, height * s};
}

std::vector<engine::Transform> grid_transforms(std::span<const RenderingWindow> windows, std::int32_t columns,
                                               float fov) {
    std::vector<engine::Transform> out;
    if (windows.empty() || columns < 1) return out;
    const auto n = static_cast<std::int64_t>(windows.size());
    const std::int64_t c = std::min<std::int64_t>(n, columns);
    const std::int32_t rows = saturating_i32(std::ceil(static_cast<float>(n) / static_cast<float>(c)));
    const bool flat = c <= 2 && rows <= 2;
    const float q = static_cast<float>(c - 1) / 2.0f;
    out.reserve(windows.size());
    for (std::int64_t i = 0; i < n; ++i) {
        const RenderingWindow& window = windows[static_cast<std::size_t>(i)];
        const std::int64_t row = i / c, col = i % c;
        const glm::vec2 size =
            screen_world_size(static_cast<float>(window.width), static_cast<float>(window.height), fov);
        float x = static_cast<float>(col) * (size.x + kHorizontalGap);
        const float y = -static_cast<float>(row) * (size.y + kVerticalGap);
        float z = 0.0f;
        engine::Transform t;
        t.rotation = kScreenHalfTurn;
        if (!flat) {
            const float column = static_cast<float>(col);
            const float d = q > 0.0f ? std::fabs(column - q) / q : 0.0f;
            float angle = 0.0f;
            if (c > 2 && column != q) angle = column < q ? -d * kLargestYaw : d * kLargestYaw;
            z = q > 0.0f ? kCentreDepth * (1.0f - d) : kCentreDepth;
            if (angle != 0.0f) {
                const float k = 1.0f - std::cos(angle);
                z += kDepthCorrection * k;
                x += angle > 0.0f ? -size.x * k / 2.0f : size.x * k / 2.0f;
            }
            // The half turn about x after a turn by `angle` about y: the front then faces
            // (-sin angle, 0, cos angle), so the outer columns look toward the middle.
            const float half = angle / 2.0f;
            t.rotation = glm::quat(-4.371139e-8f * std::cos(half), std::cos(half), -4.371139e-8f * std::sin(half),
                                   std::sin(half));
        }
        t.translation = {x, y, z};
        out.push_back(t);
    }
    return out;
}

std::pair<std::int32_t, std::int32_t> reset_grid_shape(std::size_t count) {
    static constexpr std::array<std::int32_t, 9> kRows{1, 1, 1, 2, 2, 2, 3, 3, 3};
    static constexpr std::array<std::int32_t, 9> kColumns{1, 2, 3, 2, 3, 3, 3, 3, 3};
    const float n = static_cast<float>(count);
    const std::int32_t rows = saturating_i32(std::ceil(std::sqrt(n)));
    const std::int32_t columns = saturating_i32(std::ceil(n / static_cast<float>(rows)));
    const std::int64_t cells = std::int64_t{rows} * columns;
    if (cells >= 1 && cells <= 9) {
        const auto index = static_cast<std::size_t>(cells - 1);
        return {kRows[index], kColumns[index]};
    }
    return {rows, columns};
}

std::optional<std::vector<RenderingWindow>> layout_monitors(std::span<const common_qov::ArDisplaySetupState> states,
                                                            std::vector<RenderingWindow> monitors) {
    if (monitors.size() < states.size()) return std::nullopt;
    std::vector<RenderingWindow> picked;
    picked.reserve(states.size());
    for (const auto& state : states) {
        auto match = std::find_if(monitors.begin(), monitors.end(), [&](const RenderingWindow& m) {
            return m.width == state.rendering_window.width && m.height == state.rendering_window.height;
        });
        if (match == monitors.end()) match = monitors.end() - 1;
        picked.push_back(std::move(*match));
        monitors.erase(match);
    }
    return picked;
}

}  // namespace skydeck::screens
