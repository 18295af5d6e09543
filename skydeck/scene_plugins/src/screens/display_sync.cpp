#include "skydeck/scene_plugins/screens/display_sync.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/out.hpp"
#include "common_qov/common_monitor_handler.hpp"
#include "common_qov/display_positions.hpp"
#include "jsonio/numbers.hpp"

namespace skydeck::screens {
namespace {

using records::RenderingWindow;

// Screens whose heights differ by less than this share a row.
constexpr float kRowTolerance = 0.1f;

using Row = std::vector<ScreenPosition>;

std::string entry_text(const ScreenPosition& p) {
    return fmt::format("({}, {}, {})", p.id, jsonio::text_number(p.x), jsonio::text_number(p.y));
}

std::string entries_text(std::span<const ScreenPosition> entries) {
    std::string out = "[";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i) out += ", ";
        out += entry_text(entries[i]);
    }
    return out + "]";
}

std::string rows_text(const std::vector<Row>& rows) {
    std::string out = "[";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i) out += ", ";
        out += entries_text(rows[i]);
    }
    return out + "]";
}

const RenderingWindow* monitor_with_id(const std::vector<RenderingWindow>& monitors, std::uint32_t id) {
    auto found =
        std::find_if(monitors.begin(), monitors.end(), [&](const RenderingWindow& m) { return m.id == id; });
    return found == monitors.end() ? nullptr : &*found;
}

// Desktop coordinates are signed 32-bit: sums that leave the range stay at its ends.
std::int32_t clamped(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::optional<bool> sync_display_positions(std::span<const ScreenPosition> screens,
                                           common_qov::MonitorSystem& system) {
    base::out::line("Syncing display positions");
    std::vector<RenderingWindow> monitors = common_qov::all_monitors(system);

    std::vector<ScreenPosition> entries;
    for (const ScreenPosition& screen : screens) {
        // Rows and columns cannot be ordered by a coordinate that is not a number.
        if (!std::isfinite(screen.x) || !std::isfinite(screen.y))
            base::out::line("Display {} has no usable position in the space", screen.id);
        else if (monitor_with_id(monitors, screen.id))
            entries.push_back(screen);
        else
            base::out::line("Failed to find display for entity: {}", screen.id);
    }
    if (entries.size() < 2) {
        base::out::line("Not enoughArSpace positions to sync");
        return std::nullopt;
    }
    base::out::line("ArSpace positions: {}", entries_text(entries));

    std::vector<Row> rows;
    for (const ScreenPosition& entry : entries) {
        auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) {
            return std::fabs(r.front().y - entry.y) < kRowTolerance;
        });
        if (row == rows.end())
            rows.push_back({entry});
        else
            row->push_back(entry);
    }
    for (Row& row : rows)
        std::stable_sort(row.begin(), row.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    // The highest row in the space comes first.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.front().y > b.front().y; });
    base::out::line("Grouped into {} rows: {}", rows.size(), rows_text(rows));

    common_qov::DisplayPositionRequest request;
    std::int32_t x0 = 0;
    for (const RenderingWindow& monitor : monitors) {
        bool shown =
            std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.id == monitor.id; });
        if (shown) continue;
        request[common_qov::display_finder_from_rendering_window(monitor)] = {monitor.x, monitor.y};
        x0 = std::max(x0, clamped(std::int64_t{monitor.x} + monitor.width));
    }

    std::vector<std::uint32_t> column_widths;
    for (const ScreenPosition& entry : rows.front())
        column_widths.push_back(monitor_with_id(monitors, entry.id)->width);

    const auto row_count = static_cast<std::int64_t>(rows.size());
    for (std::int64_t r = 1; r <= row_count; ++r) {
        std::int32_t x = x0;
        const Row& row = rows[static_cast<std::size_t>(r - 1)];
        for (std::size_t i = 0; i < row.size(); ++i) {
            const RenderingWindow& monitor = *monitor_with_id(monitors, row[i].id);
            const std::int32_t y = clamped((r - row_count) * std::int64_t{monitor.height});
            request[common_qov::display_finder_from_rendering_window(monitor)] = {x, y};
            base::out::line("Syncing display {} from ArSpace ({}, {}) to display position ({}, {})",
                            row[i].id, jsonio::text_number(row[i].x), jsonio::text_number(row[i].y), x, y);
            if (i < column_widths.size()) x = clamped(std::int64_t{x} + column_widths[i]);
        }
    }

    base::out::line("Setting display positions: {}", common_qov::request_text(request));
    const bool ok = common_qov::apply_display_positions(request, system);
    base::out::line("Display positions set result: {}", ok);
    for (const RenderingWindow& monitor : common_qov::all_monitors(system))
        base::out::line("Display position: {} -> {}, {}", monitor.id, monitor.x, monitor.y);
    return ok;
}

void observe_sync_display_positions_trigger(
    engine::On<data::SyncDisplayPositionsTrigger> /*trigger*/,
    engine::Query<const data::VideoRendererInfo&, const engine::Transform&> screens,
    engine::Option<engine::Res<MonitorSystemRef>> monitors) {
    std::vector<ScreenPosition> positions;
    for (auto [info, transform] : screens)
        positions.push_back({info.rendering_window.id, transform.translation.x, transform.translation.y});
    sync_display_positions(positions, monitor_system(monitors.get()));
}

}  // namespace skydeck::screens
