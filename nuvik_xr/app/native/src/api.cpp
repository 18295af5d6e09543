// The typed functions: each writes its arguments in wire order and reads its result.
#include "nuvik_native/native_lib.hpp"
#include "nuvik_native/records.hpp"

namespace nuvik_native {

namespace fn = nuvikcore::fn;
using nuvikcore::OpaqueType;

namespace {
auto no_args = [](Writer&) {};
auto unit = [](Reader&) {};
auto boolean = [](Reader& r) { return r.boolean(); };
auto windows = [](Reader& r) { return r.list([&] { return codec::read<::records::RenderingWindow>(r); }); };
auto devices = [](Reader& r) { return r.list([&] { return codec::read<::records::ArDevice>(r); }); };
auto optional_string = [](Reader& r) { return r.option([&] { return r.string(); }); };
}  // namespace

NativeStream<FusionEvent> NativeLibApi::arBridgeServiceFusionEvents(const NativeHandle& self) {
    return bridge_.call_stream<FusionEvent>(fn::ArBridgeService_fusionEvents, self,
                                            [](Reader& r) { return codec::read<::records::FusionEvent>(r); });
}

Async<ArBridgeService> NativeLibApi::arBridgeServiceNewInstance() {
    return bridge_.call_async<ArBridgeService>(
        fn::ArBridgeService_newInstance, nullptr, no_args, [this](Reader& r) {
            return ArBridgeService(*this, bridge_.read_handle(r, OpaqueType::ArBridgeService));
        });
}

Async<void> NativeLibApi::arBridgeServiceResetCalibration(const NativeHandle& self) {
    return bridge_.call_async<void>(fn::ArBridgeService_resetCalibration, &self, no_args, unit);
}

Async<void> NativeLibApi::arBridgeServiceStartArDriver(const NativeHandle& self, const ArDeviceType& type) {
    // Always present: the app always knows the kind it starts.
    return bridge_.call_async<void>(
        fn::ArBridgeService_startArDriver, &self,
        [&](Writer& w) {
            w.option(std::optional<ArDeviceType>(type), [&](const ArDeviceType& t) { codec::write(w, t); });
        },
        unit);
}

Async<void> NativeLibApi::arBridgeServiceStartCalibration(const NativeHandle& self) {
    return bridge_.call_async<void>(fn::ArBridgeService_startCalibration, &self, no_args, unit);
}

Async<void> NativeLibApi::arBridgeServiceStopArDriver(const NativeHandle& self) {
    return bridge_.call_async<void>(fn::ArBridgeService_stopArDriver, &self, no_args, unit);
}

Async<void> NativeLibApi::arBridgeServiceStopCalibration(const NativeHandle& self) {
    return bridge_.call_async<void>(fn::ArBridgeService_stopCalibration, &self, no_args, unit);
}

Async<OrderedMap<std::string, std::vector<ArDisplaySetupState>>>
NativeLibApi::arSpaceDisplaySetupManagerGetAllSetups(const NativeHandle& self) {
    using Setups = OrderedMap<std::string, std::vector<ArDisplaySetupState>>;
    return bridge_.call_async<Setups>(
        fn::ArSpaceDisplaySetupManager_getAllSetups, &self, no_args, [this](Reader& r) {
            Setups setups;
            auto entries = r.count(4);
            for (std::size_t i = 0; i < entries; ++i) {
                auto name = r.string();
                auto states = r.list(
                    [&] {
                        return ArDisplaySetupState(bridge_.read_handle(r, OpaqueType::ArDisplaySetupState));
                    },
                    12);
                setups.insert_or_assign(std::move(name), std::move(states));
            }
            return setups;
        });
}

Async<std::vector<RenderingWindow>> NativeLibApi::arSpaceDisplaySetupManagerGetRenderingWindows(
    const NativeHandle& self, const std::string& name) {
    return bridge_.call_async<std::vector<RenderingWindow>>(
        fn::ArSpaceDisplaySetupManager_getRenderingWindows, &self, [&](Writer& w) { w.string(name); },
        windows);
}

Async<ArSpaceDisplaySetupManager> NativeLibApi::arSpaceDisplaySetupManagerLoad() {
    return bridge_.call_async<ArSpaceDisplaySetupManager>(
        fn::ArSpaceDisplaySetupManager_load, nullptr, no_args, [this](Reader& r) {
            return ArSpaceDisplaySetupManager(*this,
                                              bridge_.read_handle(r, OpaqueType::ArSpaceDisplaySetupManager));
        });
}

Async<void> NativeLibApi::arSpaceDisplaySetupManagerRemoveSetup(const NativeHandle& self,
                                                                const std::string& name) {
    return bridge_.call_async<void>(
        fn::ArSpaceDisplaySetupManager_removeSetup, &self, [&](Writer& w) { w.string(name); }, unit);
}

Async<std::vector<ArDevice>> NativeLibApi::glassesServiceGetConnectedDevices(const NativeHandle& self) {
    return bridge_.call_async<std::vector<ArDevice>>(fn::GlassesService_getConnectedDevices, &self, no_args,
                                                     devices);
}

Async<GlassesService> NativeLibApi::glassesServiceNewInstance() {
    return bridge_.call_async<GlassesService>(
        fn::GlassesService_newInstance, nullptr, no_args, [this](Reader& r) {
            return GlassesService(*this, bridge_.read_handle(r, OpaqueType::GlassesService));
        });
}

NativeStream<std::vector<ArDevice>> NativeLibApi::glassesServiceSetListener(const NativeHandle& self) {
    return bridge_.call_stream<std::vector<ArDevice>>(fn::GlassesService_setListener, self, devices);
}

Async<void> NativeLibApi::vidraServiceDisposeTarget(const NativeHandle& self, std::uint32_t target_id) {
    return bridge_.call_async<void>(
        fn::VidraService_disposeTarget, &self, [&](Writer& w) { w.u32(target_id); }, unit);
}

Async<VidraService> NativeLibApi::vidraServiceNewInstance() {
    return bridge_.call_async<VidraService>(
        fn::VidraService_newInstance, nullptr, no_args,
        [this](Reader& r) { return VidraService(*this, bridge_.read_handle(r, OpaqueType::VidraService)); });
}

Async<std::optional<Target>> NativeLibApi::vidraServiceShowTargetPicker(const NativeHandle& self) {
    return bridge_.call_async<std::optional<Target>>(
        fn::VidraService_showTargetPicker, &self, no_args,
        [](Reader& r) { return r.option([&] { return codec::read<::records::Target>(r); }); });
}

NativeStream<ClientMessage> NativeLibApi::socketServiceClientMessages(const NativeHandle& self) {
    return bridge_.call_stream<ClientMessage>(fn::SocketService_clientMessages, self, [](Reader& r) {
        return codec::read<::records::ClientMessage>(r);
    });
}

Async<SocketService> NativeLibApi::socketServiceNewInstance() {
    return bridge_.call_async<SocketService>(
        fn::SocketService_newInstance, nullptr, no_args, [this](Reader& r) {
            return SocketService(*this, bridge_.read_handle(r, OpaqueType::SocketService));
        });
}

Async<void> NativeLibApi::socketServiceSendEvent(const NativeHandle& self, const ServerMessage& message) {
    return bridge_.call_async<void>(
        fn::SocketService_sendEvent, &self, [&](Writer& w) { codec::write(w, message); }, unit);
}

Async<void> NativeLibApi::socketServiceStartServer(const NativeHandle& self) {
    return bridge_.call_async<void>(fn::SocketService_startServer, &self, no_args, unit);
}

Async<std::optional<std::uint32_t>> NativeLibApi::virtualDisplayAddVirtualDisplay(
    const NativeHandle& self, const VirtualDisplayConfig& config) {
    return bridge_.call_async<std::optional<std::uint32_t>>(
        fn::VirtualDisplay_addVirtualDisplay, &self, [&](Writer& w) { codec::write(w, config); },
        [](Reader& r) { return r.option([&] { return r.u32(); }); });
}

Async<bool> NativeLibApi::virtualDisplayCheckDriverInstalled(const NativeHandle& self) {
    return bridge_.call_async<bool>(fn::VirtualDisplay_checkDriverInstalled, &self, no_args, boolean);
}

Async<std::vector<std::uint32_t>> NativeLibApi::virtualDisplayGetVirtualDisplayIds(const NativeHandle& self) {
    return bridge_.call_async<std::vector<std::uint32_t>>(fn::VirtualDisplay_getVirtualDisplayIds, &self,
                                                          no_args, [](Reader& r) { return r.u32_list(); });
}

Async<VirtualDisplay> NativeLibApi::virtualDisplayNewInstance() {
    return bridge_.call_async<VirtualDisplay>(
        fn::VirtualDisplay_newInstance, nullptr, no_args, [this](Reader& r) {
            return VirtualDisplay(*this, bridge_.read_handle(r, OpaqueType::VirtualDisplay));
        });
}

Async<void> NativeLibApi::virtualDisplayRemoveAllVirtualDisplays(const NativeHandle& self) {
    return bridge_.call_async<void>(fn::VirtualDisplay_removeAllVirtualDisplays, &self, no_args, unit);
}

Async<void> NativeLibApi::virtualDisplayRemoveVirtualDisplay(const NativeHandle& self,
                                                             std::uint32_t display_id) {
    return bridge_.call_async<void>(
        fn::VirtualDisplay_removeVirtualDisplay, &self, [&](Writer& w) { w.u32(display_id); }, unit);
}

Async<ArDevice> NativeLibApi::arDeviceRemoteDevice(const std::string& address) {
    return bridge_.call_async<ArDevice>(
        fn::ArDevice_remoteDevice, nullptr,
        [&](Writer& w) {
            w.string(address);
            w.string("Remote Device");
        },
        [](Reader& r) { return codec::read<::records::ArDevice>(r); });
}

Async<ArDevice> NativeLibApi::arDeviceVirtualDevice() {
    return bridge_.call_async<ArDevice>(fn::ArDevice_virtualDevice, nullptr, no_args,
                                        [](Reader& r) { return codec::read<::records::ArDevice>(r); });
}

Async<std::optional<std::string>> NativeLibApi::cliArgsStringify(const CliArgs& args) {
    return bridge_.call_async<std::optional<std::string>>(
        fn::CliArgs_stringify, nullptr, [&](Writer& w) { codec::write(w, args); }, optional_string);
}

Async<std::vector<RenderingWindow>> NativeLibApi::commonMonitorHandlerGetRenderingWindows() {
    return bridge_.call_async<std::vector<RenderingWindow>>(fn::CommonMonitorHandler_getRenderingWindows,
                                                            nullptr, no_args, windows);
}

Async<std::optional<std::string>> NativeLibApi::getLogPath() {
    return bridge_.call_async<std::optional<std::string>>(fn::getLogPath, nullptr, no_args, optional_string);
}

Async<bool> NativeLibApi::hasAccessibilityPermission() {
    return bridge_.call_async<bool>(fn::hasAccessibilityPermission, nullptr, no_args, boolean);
}

ImmersiveAsset NativeLibApi::immersiveAssetFromJson(const std::string& json) {
    return bridge_.call_sync<ImmersiveAsset>(
        fn::ImmersiveAsset_fromJson, [&](Writer& w) { w.string(json); },
        [](Reader& r) { return codec::read<::records::ImmersiveAsset>(r); });
}

std::string NativeLibApi::immersiveAssetToJson(const ImmersiveAsset& asset) {
    return bridge_.call_sync<std::string>(
        fn::ImmersiveAsset_toJson, [&](Writer& w) { codec::write(w, asset); },
        [](Reader& r) { return r.string(); });
}

Async<void> NativeLibApi::initApp() {
    return bridge_.call_async<void>(fn::initApp, nullptr, no_args, unit);
}

Async<bool> NativeLibApi::requestAccessibilityPermission() {
    return bridge_.call_async<bool>(fn::requestAccessibilityPermission, nullptr, no_args, boolean);
}

Async<void> NativeLibApi::runAsAdmin() {
    return bridge_.call_async<void>(
        fn::runAsAdmin, nullptr,
        [](Writer& w) {
            w.string("installer.bat");
            w.option(std::optional<std::string>{}, [&](const std::string& s) { w.string(s); });
            w.string("virtual_display_driver");
        },
        unit);
}

}  // namespace nuvik_native
