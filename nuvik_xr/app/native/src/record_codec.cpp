#include "nuvik_native/record_codec.hpp"

#include <type_traits>

namespace nuvik_native::codec {

namespace {

using nuvikcore::wire::DecodeError;

template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

std::int32_t tag_of(std::size_t index) { return static_cast<std::int32_t>(index); }

// Reads a sum-type tag and builds the variant of that number with `make`, which gets the
// alternative's type as a tag value.
template <class Variant, class Make, std::size_t... I>
Variant read_variant_impl(std::int32_t tag, Make&& make, std::index_sequence<I...>) {
    Variant result;
    bool found = ((tag == static_cast<std::int32_t>(I)
                       ? (result.template emplace<I>(make(std::type_identity<std::variant_alternative_t<I, Variant>>{})),
                          true)
                       : false) ||
                  ...);
    if (!found) throw DecodeError::unknown_tag();
    return result;
}

template <class Variant, class Make>
Variant read_variant(Reader& r, Make&& make) {
    return read_variant_impl<Variant>(r.i32(), std::forward<Make>(make),
                                      std::make_index_sequence<std::variant_size_v<Variant>>{});
}

template <class T>
using Is = std::type_identity<T>;

}  // namespace

void write(Writer& w, const RenderingWindowType& value) {
    w.index(tag_of(value.value.index()));
    std::visit(Overload{[&](const RenderingWindowType::Display& d) {
                            w.f32(static_cast<float>(d.rotation));
                            w.f32(static_cast<float>(d.refresh_rate));
                            w.boolean(d.is_primary);
                        },
                        [&](const RenderingWindowType::PickedTarget& p) { w.boolean(p.is_window); }},
               value.value);
}

void write(Writer& w, const RenderingWindowProperties& value) {
    w.boolean(value.enabled);
    w.index(static_cast<std::int32_t>(value.capture_resolution));
    w.index(static_cast<std::int32_t>(value.capture_fps));
}

void write(Writer& w, const RenderingWindow& value) {
    w.u32(value.id);
    w.string(value.name);
    w.string(value.friendly_name);
    w.i32(value.x);
    w.i32(value.y);
    w.u32(value.width);
    w.u32(value.height);
    w.f64(value.scale_factor);
    write(w, value.window_type);
    write(w, value.properties);
}

void write(Writer& w, const ArDeviceType& value) {
    w.index(static_cast<std::int32_t>(value.kind));
    if (value.kind == ArDeviceType::Kind::Remote) w.string(value.address);
}

void write(Writer& w, const ImmersiveAsset& value) {
    w.string(value.name);
    w.string(value.path);
}

void write(Writer& w, const CliArgs& value) {
    w.option(value.monitor, [&](const RenderingWindow& m) { write(w, m); });
    w.option(value.ar_device, [&](const ArDeviceType& t) { write(w, t); });
    w.option(value.fixed_row_column, [&](const std::pair<std::int32_t, std::int32_t>& grid) {
        w.i32(grid.first);
        w.i32(grid.second);
    });
    w.list(value.initial_rendering_monitors, [&](const RenderingWindow& m) { write(w, m); });
    w.option(value.ar_space_display_setup, [&](const std::string& name) { w.string(name); });
    w.list(value.immersive_assets, [&](const ImmersiveAsset& a) { write(w, a); });
}

void write(Writer& w, const ServerMessage& value) {
    w.index(tag_of(value.value.index()));
    std::visit(Overload{[&](const server::Activate& m) { write(w, m.window); },
                        [&](const server::Deactivate& m) { write(w, m.window); },
                        [&](const server::ShowPopup& m) { w.string(m.text); }, [](const auto&) {}},
               value.value);
}

void write(Writer& w, const VirtualDisplayConfig& value) {
    w.u32(value.width);
    w.u32(value.height);
    w.u32(value.driverParameter);
    w.boolean(value.driverFlag);
    w.u32(value.refreshRate);
    w.string(value.name);
}

void write(Writer& w, const ClientMessage& value) {
    w.index(tag_of(value.value.index()));
    std::visit(Overload{[&](const client::AddDisplay& m) {
                            w.f32(static_cast<float>(m.width));
                            w.f32(static_cast<float>(m.height));
                        },
                        [&](const client::RemoveDisplay& m) { write(w, m.window); },
                        [&](const client::CopyDisplay& m) { write(w, m.window); }, [](const auto&) {}},
               value.value);
}

void write(Writer& w, const F32Array4& value) { w.f32_list(value.values); }

void write(Writer& w, const FusionEvent& value) {
    w.index(tag_of(value.value.index()));
    std::visit(Overload{[&](const fusion::CalibrationProgress& e) { w.f32(static_cast<float>(e.progress)); },
                        [&](const fusion::CalibrationStarted& e) { w.boolean(e.started); },
                        [&](const fusion::Calibrated& e) { w.boolean(e.calibrated); },
                        [&](const fusion::GlassConnected& e) { w.string(e.name); },
                        [&](const fusion::GlassDisconnected& e) { w.string(e.name); },
                        [&](const fusion::UpdateImu& e) { write(w, e.quaternion); },
                        [&](const fusion::Error& e) { w.string(e.message); }},
               value.value);
}

void write(Writer& w, const ArDevice& value) {
    w.string(value.id);
    w.string(value.name);
    w.string(value.brand);
    w.u16(value.vendorId);
    w.u16(value.productId);
    write(w, value.deviceType);
}

void write(Writer& w, const Target& value) {
    auto pair = [&](const std::pair<std::uint32_t, std::uint32_t>& p) {
        w.u32(p.first);
        w.u32(p.second);
    };
    w.u32(value.id);
    w.string(value.title);
    w.option(value.size, pair);
    w.option(value.position, pair);
    w.boolean(value.isWindow);
}

RenderingWindowType read_rendering_window_type(Reader& r) {
    using V = decltype(RenderingWindowType::value);
    return {read_variant<V>(r, Overload{[&](Is<RenderingWindowType::Display>) {
                                            RenderingWindowType::Display d;
                                            d.rotation = r.f32();
                                            d.refresh_rate = r.f32();
                                            d.is_primary = r.boolean();
                                            return d;
                                        },
                                        [&](Is<RenderingWindowType::PickedTarget>) {
                                            return RenderingWindowType::PickedTarget{r.boolean()};
                                        }})};
}

RenderingWindowProperties read_rendering_window_properties(Reader& r) {
    RenderingWindowProperties p;
    p.enabled = r.boolean();
    p.capture_resolution = static_cast<Resolution>(r.enumeration(kResolutionCount));
    p.capture_fps = static_cast<Fps>(r.enumeration(kFpsCount));
    return p;
}

RenderingWindow read_rendering_window(Reader& r) {
    RenderingWindow w;
    w.id = r.u32();
    w.name = r.string();
    w.friendly_name = r.string();
    w.x = r.i32();
    w.y = r.i32();
    w.width = r.u32();
    w.height = r.u32();
    w.scale_factor = r.f64();
    w.window_type = read_rendering_window_type(r);
    w.properties = read_rendering_window_properties(r);
    return w;
}

ArDeviceType read_ar_device_type(Reader& r) {
    auto tag = r.i32();
    if (tag < 0 || tag >= ArDeviceType::kKindCount) throw DecodeError::unknown_tag();
    ArDeviceType type{static_cast<ArDeviceType::Kind>(tag), {}};
    if (type.kind == ArDeviceType::Kind::Remote) type.address = r.string();
    return type;
}

ImmersiveAsset read_immersive_asset(Reader& r) {
    ImmersiveAsset a;
    a.name = r.string();
    a.path = r.string();
    return a;
}

ServerMessage read_server_message(Reader& r) {
    using V = decltype(ServerMessage::value);
    return {read_variant<V>(r, Overload{[&](Is<server::Activate>) { return server::Activate{read_rendering_window(r)}; },
                                        [&](Is<server::Deactivate>) {
                                            return server::Deactivate{read_rendering_window(r)};
                                        },
                                        [&](Is<server::ShowPopup>) { return server::ShowPopup{r.string()}; },
                                        []<class T>(Is<T>) { return T{}; }})};
}

ClientMessage read_client_message(Reader& r) {
    using V = decltype(ClientMessage::value);
    return {read_variant<V>(r, Overload{[&](Is<client::AddDisplay>) {
                                            client::AddDisplay m;
                                            m.width = r.f32();
                                            m.height = r.f32();
                                            return m;
                                        },
                                        [&](Is<client::RemoveDisplay>) {
                                            return client::RemoveDisplay{read_rendering_window(r)};
                                        },
                                        [&](Is<client::CopyDisplay>) {
                                            return client::CopyDisplay{read_rendering_window(r)};
                                        },
                                        []<class T>(Is<T>) { return T{}; }})};
}

F32Array4 read_f32_array4(Reader& r) {
    auto values = r.f32_list();
    if (values.size() != 4)
        throw DecodeError(DecodeError::Kind::BadCount,
                          "a quaternion has 4 numbers, the message has " + std::to_string(values.size()));
    F32Array4 q;
    for (std::size_t i = 0; i < 4; ++i) q.values[i] = values[i];
    return q;
}

FusionEvent read_fusion_event(Reader& r) {
    using V = decltype(FusionEvent::value);
    return {read_variant<V>(
        r, Overload{[&](Is<fusion::CalibrationProgress>) { return fusion::CalibrationProgress{r.f32()}; },
                    [&](Is<fusion::CalibrationStarted>) { return fusion::CalibrationStarted{r.boolean()}; },
                    [&](Is<fusion::Calibrated>) { return fusion::Calibrated{r.boolean()}; },
                    [&](Is<fusion::GlassConnected>) { return fusion::GlassConnected{r.string()}; },
                    [&](Is<fusion::GlassDisconnected>) { return fusion::GlassDisconnected{r.string()}; },
                    [&](Is<fusion::UpdateImu>) { return fusion::UpdateImu{read_f32_array4(r)}; },
                    [&](Is<fusion::Error>) { return fusion::Error{r.string()}; }})};
}

ArDevice read_ar_device(Reader& r) {
    ArDevice d;
    d.id = r.string();
    d.name = r.string();
    d.brand = r.string();
    d.vendorId = r.u16();
    d.productId = r.u16();
    d.deviceType = read_ar_device_type(r);
    return d;
}

Target read_target(Reader& r) {
    auto pair = [&] {
        auto a = r.u32();
        auto b = r.u32();
        return std::pair{a, b};
    };
    Target t;
    t.id = r.u32();
    t.title = r.string();
    t.size = r.option(pair);
    t.position = r.option(pair);
    t.isWindow = r.boolean();
    return t;
}

VirtualDisplayConfig read_virtual_display_config(Reader& r) {
    VirtualDisplayConfig c;
    c.width = r.u32();
    c.height = r.u32();
    c.driverParameter = r.u32();
    c.driverFlag = r.boolean();
    c.refreshRate = r.u32();
    c.name = r.string();
    return c;
}

CliArgs read_cli_args(Reader& r) {
    CliArgs a;
    a.monitor = r.option([&] { return read_rendering_window(r); });
    a.ar_device = r.option([&] { return read_ar_device_type(r); });
    a.fixed_row_column = r.option([&] {
        auto rows = r.i32();
        auto columns = r.i32();
        return std::pair{rows, columns};
    });
    a.initial_rendering_monitors = r.list([&] { return read_rendering_window(r); });
    a.ar_space_display_setup = r.option([&] { return r.string(); });
    a.immersive_assets = r.list([&] { return read_immersive_asset(r); });
    return a;
}

}  // namespace nuvik_native::codec
