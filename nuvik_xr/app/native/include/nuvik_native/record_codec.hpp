#pragma once
// The byte forms of the mirrored records: fields in declared order, no header; sum types as
// their tag then the variant's fields. Unknown tags and enumeration indices fail the read.
#include "nuvik_native/records.hpp"
#include "nuvikcore/wire.hpp"

namespace nuvik_native::codec {

using nuvikcore::wire::Reader;
using nuvikcore::wire::Writer;

void write(Writer& w, const RenderingWindow& value);
void write(Writer& w, const RenderingWindowType& value);
void write(Writer& w, const RenderingWindowProperties& value);
void write(Writer& w, const ArDeviceType& value);
void write(Writer& w, const ImmersiveAsset& value);
void write(Writer& w, const CliArgs& value);
void write(Writer& w, const ServerMessage& value);
void write(Writer& w, const VirtualDisplayConfig& value);
// Read by the app only from the library, written here too so that tests and fakes can make them.
void write(Writer& w, const ClientMessage& value);
void write(Writer& w, const FusionEvent& value);
void write(Writer& w, const F32Array4& value);
void write(Writer& w, const ArDevice& value);
void write(Writer& w, const Target& value);

RenderingWindow read_rendering_window(Reader& r);
RenderingWindowType read_rendering_window_type(Reader& r);
RenderingWindowProperties read_rendering_window_properties(Reader& r);
ArDeviceType read_ar_device_type(Reader& r);
ImmersiveAsset read_immersive_asset(Reader& r);
ServerMessage read_server_message(Reader& r);
ClientMessage read_client_message(Reader& r);
FusionEvent read_fusion_event(Reader& r);
F32Array4 read_f32_array4(Reader& r);
ArDevice read_ar_device(Reader& r);
Target read_target(Reader& r);
VirtualDisplayConfig read_virtual_display_config(Reader& r);
CliArgs read_cli_args(Reader& r);

}  // namespace nuvik_native::codec
