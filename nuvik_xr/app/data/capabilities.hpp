#pragma once
// Fixed flags of this build: which controls and behaviours exist. Whether picked targets are
// offered is the companion library's answer (NativeService::supportsPickedTargets).
namespace nvx::Capabilities {

inline constexpr bool canAddVirtualDisplays = true;
inline constexpr bool supportsSteamVR = true;
inline constexpr bool canAutoDeleteVirtualDisplays = false;
inline constexpr bool canAddVirtualDisplayName = false;

}  // namespace nvx::Capabilities
