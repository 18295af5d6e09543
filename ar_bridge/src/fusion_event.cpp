#include "ar_bridge/fusion_event.hpp"

#include <type_traits>

#include "jsonio/numbers.hpp"
#include "jsonio/text.hpp"

namespace ar_bridge {

std::string_view to_text(FusionCommand command) {
    switch (command) {
        case FusionCommand::StartCalibration: return "StartCalibration";
        case FusionCommand::StopCalibration: return "StopCalibration";
        case FusionCommand::ResetCalibration: return "ResetCalibration";
        case FusionCommand::Shutdown: return "Shutdown";
    }
    return "?";
}

std::string to_text(const FusionEvent& event) {
    std::string out;
    auto wrap = [&](std::string_view name, auto&& payload) {
        out.append(name);
        out.push_back('(');
        payload();
        out.push_back(')');
    };
    auto flag = [&](bool value) { out.append(value ? "true" : "false"); };
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, CalibrationProgress>)
                wrap("CalibrationProgress", [&] { jsonio::append_text(out, e.progress); });
            else if constexpr (std::is_same_v<E, CalibrationStarted>)
                wrap("CalibrationStarted", [&] { flag(e.started); });
            else if constexpr (std::is_same_v<E, Calibrated>)
                wrap("Calibrated", [&] { flag(e.calibrated); });
            else if constexpr (std::is_same_v<E, GlassConnected>)
                wrap("GlassConnected", [&] { jsonio::append_text_string(out, e.model_name); });
            else if constexpr (std::is_same_v<E, GlassDisconnected>)
                wrap("GlassDisconnected", [&] { jsonio::append_text_string(out, e.model_name); });
            else if constexpr (std::is_same_v<E, UpdateImu>)
                wrap("UpdateImu", [&] {
                    const Quat& q = e.orientation;
                    out.push_back('[');
                    jsonio::append_text(out, q.x);
                    out.append(", ");
                    jsonio::append_text(out, q.y);
                    out.append(", ");
                    jsonio::append_text(out, q.z);
                    out.append(", ");
                    jsonio::append_text(out, q.w);
                    out.push_back(']');
                });
            else
                wrap("Error", [&] { jsonio::append_text_string(out, e.message); });
        },
        event);
    return out;
}

}  // namespace ar_bridge
