#pragma once
// Between the renderer's records and the bridge's mirrored ones, field by field, so that the
// library writes exactly the values the renderer's own code reads and writes.
#include "ar_bridge/fusion_event.hpp"
#include "common_qov/data/cli_args.hpp"
#include "ipc_messages/messages.hpp"
#include "nuvik_native/records.hpp"

namespace nuvikcore::convert {

nuvik_native::RenderingWindow to_native(const common_qov::RenderingWindow& window);
common_qov::RenderingWindow from_native(const nuvik_native::RenderingWindow& window);

nuvik_native::ArDeviceType to_native(const common_qov::ArDeviceType& type);
common_qov::ArDeviceType from_native(const nuvik_native::ArDeviceType& type);

nuvik_native::ImmersiveAsset to_native(const common_qov::ImmersiveAsset& asset);
common_qov::ImmersiveAsset from_native(const nuvik_native::ImmersiveAsset& asset);

common_qov::CliArgs from_native(const nuvik_native::CliArgs& args);

ipc_messages::ServerMessage from_native(const nuvik_native::ServerMessage& message);
nuvik_native::ClientMessage to_native(const ipc_messages::ClientMessage& message);

nuvik_native::FusionEvent to_native(const ar_bridge::FusionEvent& event);

}  // namespace nuvikcore::convert
