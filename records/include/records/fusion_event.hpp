#pragma once
// What the library streams to the app of the glasses it runs: calibration, connection, the head's
// orientation and faults. Positional payloads show as field0 in the bridge's text.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "records/describe.hpp"
#include "records/wire.hpp"

namespace records {

// The head-orientation quaternion x, y, z, w: a counted f32 list of exactly four.
struct F32Array4 {
    std::array<float, 4> values{};
    bool operator==(const F32Array4&) const = default;
};
template <>
struct Custom<F32Array4> {
    static void write(wire::Writer& w, const F32Array4& v) { w.f32_list(v.values); }
    static void read(wire::Reader& r, F32Array4& v);
    static void text(std::string& out, const F32Array4& v);
    static std::size_t hash(const F32Array4& v);
};

namespace fusion {
struct CalibrationProgress {
    double progress = 0;  // f32 on the wire
    bool operator==(const CalibrationProgress&) const = default;
};
struct CalibrationStarted {
    bool started = false;
    bool operator==(const CalibrationStarted&) const = default;
};
struct Calibrated {
    bool calibrated = false;
    bool operator==(const Calibrated&) const = default;
};
struct GlassConnected {
    std::string name;
    bool operator==(const GlassConnected&) const = default;
};
struct GlassDisconnected {
    std::string name;
    bool operator==(const GlassDisconnected&) const = default;
};
struct UpdateImu {
    F32Array4 quaternion;
    bool operator==(const UpdateImu&) const = default;
};
struct Error {
    std::string message;
    bool operator==(const Error&) const = default;
};

constexpr auto describe(type_t<CalibrationProgress>) {
    return payload(field<float>("field0", &CalibrationProgress::progress));
}
constexpr auto describe(type_t<CalibrationStarted>) {
    return payload(field("field0", &CalibrationStarted::started));
}
constexpr auto describe(type_t<Calibrated>) {
    return payload(field("field0", &Calibrated::calibrated));
}
constexpr auto describe(type_t<GlassConnected>) {
    return payload(field("field0", &GlassConnected::name));
}
constexpr auto describe(type_t<GlassDisconnected>) {
    return payload(field("field0", &GlassDisconnected::name));
}
constexpr auto describe(type_t<UpdateImu>) {
    return payload(field("field0", &UpdateImu::quaternion));
}
constexpr auto describe(type_t<Error>) {
    return payload(field("field0", &Error::message));
}
}  // namespace fusion

struct FusionEvent {
    std::variant<fusion::CalibrationProgress, fusion::CalibrationStarted, fusion::Calibrated,
                 fusion::GlassConnected, fusion::GlassDisconnected, fusion::UpdateImu, fusion::Error>
        value;
    bool operator==(const FusionEvent&) const = default;
};
inline constexpr std::array<std::string_view, 7> kFusionEventBridgeNames = {
    "calibrationProgress", "calibrationStarted", "calibrated", "glassConnected",
    "glassDisconnected",   "updateImu",          "error"};
constexpr auto describe(type_t<FusionEvent>) {
    return sum("FusionEvent", &FusionEvent::value, kFusionEventBridgeNames);
}

}  // namespace records
