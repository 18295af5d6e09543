#pragma once
// Fixed flags of this build: which controls and behaviours exist.
namespace nvx::Capabilities {

inline constexpr bool canAddVirtualDisplays = true;
inline constexpr bool supportsSteamVR = true;
inline constexpr bool canAutoDeleteVirtualDisplays = false;
inline constexpr bool supportsPickedTargets = false;
inline constexpr bool canAddVirtualDisplayName = false;

}  // namespace nvx::Capabilities
