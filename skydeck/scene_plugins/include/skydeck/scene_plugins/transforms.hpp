#pragma once
// Stored transforms (the records' own type) to and from the engine's.
#include "common_qov/data/transform.hpp"
#include "engine/transform.hpp"

namespace skydeck {

inline engine::Transform to_engine(const common_qov::Transform& t) {
    engine::Transform out;
    out.translation = {t.translation.x, t.translation.y, t.translation.z};
    out.rotation = glm::quat(t.rotation.w, t.rotation.x, t.rotation.y, t.rotation.z);
    out.scale = {t.scale.x, t.scale.y, t.scale.z};
    return out;
}

inline common_qov::Transform to_record(const engine::Transform& t) {
    common_qov::Transform out;
    out.translation = {t.translation.x, t.translation.y, t.translation.z};
    out.rotation = {t.rotation.x, t.rotation.y, t.rotation.z, t.rotation.w};
    out.scale = {t.scale.x, t.scale.y, t.scale.z};
    return out;
}

}  // namespace skydeck
