#pragma once
// The byte forms of the bridge's records, by name: fields in declared order, no header; sum types
// as their tag then the alternative's fields. Unknown tags and enumeration indices fail the read.
#include "nuvikcore/records.hpp"
#include "nuvikcore/wire.hpp"

namespace nuvikcore::records::codec {

using wire::Reader;
using wire::Writer;

template <class T>
requires Described<T> || Customised<T>
void write(Writer& w, const T& value) {
    write_value(w, value);
}

inline RenderingWindow read_rendering_window(Reader& r) {
    return read<RenderingWindow>(r);
}
inline RenderingWindowType read_rendering_window_type(Reader& r) {
    return read<RenderingWindowType>(r);
}
inline RenderingWindowProperties read_rendering_window_properties(Reader& r) {
    return read<RenderingWindowProperties>(r);
}
inline ArDeviceType read_ar_device_type(Reader& r) {
    return read<ArDeviceType>(r);
}
inline ImmersiveAsset read_immersive_asset(Reader& r) {
    return read<ImmersiveAsset>(r);
}
inline ServerMessage read_server_message(Reader& r) {
    return read<ServerMessage>(r);
}
inline ClientMessage read_client_message(Reader& r) {
    return read<ClientMessage>(r);
}
inline FusionEvent read_fusion_event(Reader& r) {
    return read<FusionEvent>(r);
}
inline F32Array4 read_f32_array4(Reader& r) {
    return read<F32Array4>(r);
}
inline ArDevice read_ar_device(Reader& r) {
    return read<ArDevice>(r);
}
inline Target read_target(Reader& r) {
    return read<Target>(r);
}
inline VirtualDisplayConfig read_virtual_display_config(Reader& r) {
    return read<VirtualDisplayConfig>(r);
}
inline CliArgs read_cli_args(Reader& r) {
    return read<CliArgs>(r);
}

}  // namespace nuvikcore::records::codec
