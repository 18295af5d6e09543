#pragma once
// The three handler records in the preferences, each as compact JSON text.
#include "gamemode/mouse_event_handler_config.hpp"
#include "gamemode/network_protocol_config.hpp"

namespace nvx {

class StorageService;

inline constexpr const char* kMouseEventHandlerConfigKey = "mouseEventHandlerConfig";
inline constexpr const char* kOpenTrackConfigKey = "openTrackConfig";
inline constexpr const char* kSteamVRConfigKey = "steamVRConfig";

// Absent: the default. Text that does not read is logged, removed, and the default returned; a
// stored value that is not text at all is an error (thrown) for the caller.
MouseEventHandlerConfig mouseEventHandlerConfig(StorageService& storage);
void setMouseEventHandlerConfig(StorageService& storage, const MouseEventHandlerConfig& config);

// Absent: the default. Anything that does not read, of any kind, is logged, removed, and the
// default returned.
NetworkProtocolConfig openTrackConfig(StorageService& storage);
void setOpenTrackConfig(StorageService& storage, const NetworkProtocolConfig& config);
NetworkProtocolConfig steamVRConfig(StorageService& storage);
void setSteamVRConfig(StorageService& storage, const NetworkProtocolConfig& config);

}  // namespace nvx
