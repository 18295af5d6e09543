#pragma once
// Fixed flags of this build: which controls and behaviours exist. No answer of the companion
// library changes them (its picker stays callable, but the app offers no picking).
namespace nvx::Capabilities {

inline constexpr bool canAddVirtualDisplays = true;
inline constexpr bool supportsSteamVR = true;
inline constexpr bool canAutoDeleteVirtualDisplays = false;
inline constexpr bool supportsPickedTargets = false;
inline constexpr bool canAddVirtualDisplayName = false;

}  // namespace nvx::Capabilities
