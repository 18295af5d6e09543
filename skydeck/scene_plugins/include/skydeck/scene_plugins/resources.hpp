#pragma once
// The renderer-wide resources that several plugins share.
#include "common_qov/data/ar_space_display_setup.hpp"
#include "common_qov/monitor_system.hpp"
#include "lodex/persistent.hpp"
#include "skydeck/data/app_state.hpp"
#include "skydeck/data/immersive_scene.hpp"

namespace skydeck {

using AppSettingsPersistent = lodex::Persistent<data::AppSettings>;
using ImmersiveScenePersistent = lodex::Persistent<data::ImmersiveScene>;
using ArSpaceDisplaySetupPersistent = lodex::Persistent<common_qov::ArSpaceDisplaySetup>;

// The desktop's monitors as the operating system lists them (a scripted system in tests).
struct MonitorSystemRef {
    common_qov::MonitorSystem* system = &common_qov::platform_monitor_system();
};

// The monitor system a world names, the platform's where it names none.
inline common_qov::MonitorSystem& monitor_system(const MonitorSystemRef* ref) {
    return ref && ref->system ? *ref->system : common_qov::platform_monitor_system();
}

}  // namespace skydeck
