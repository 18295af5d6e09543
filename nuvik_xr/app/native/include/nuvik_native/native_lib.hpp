#pragma once
// The app's entry to the companion library: loading and checking it, and one typed function per
// identifier. Everything runs on the event loop handed to `init`.
//
//   co_await NativeLib::instance().init(loop);
//   auto glasses = co_await GlassesService::newInstance();
//   auto devices = co_await glasses.getConnectedDevices();
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nuvik_native/async.hpp"
#include "nuvik_native/bridge.hpp"
#include "nuvik_native/errors.hpp"
#include "nuvik_native/handle.hpp"
#include "nuvik_native/loader.hpp"
#include "nuvik_native/ordered_map.hpp"
#include "nuvik_native/records.hpp"
#include "nuvik_native/stream.hpp"

namespace nuvik_native {

class NativeLibApi;

class NativeLib {
  public:
    // The one entry of the app; tests may make their own.
    static NativeLib& instance();

    NativeLib();
    ~NativeLib();
    NativeLib(const NativeLib&) = delete;
    NativeLib& operator=(const NativeLib&) = delete;

    // Loads the library, checks its build, binds it and runs `initApp`. Fails with the first
    // error; a second call fails with a NativeStateError.
    Async<void> init(EventLoop& loop, const LoadOptions& options = LoadOptions::defaults());
    bool is_initialised() const { return api_ != nullptr; }
    // Throws NativeStateError before initialisation.
    NativeLibApi& api();
    const LibraryLocation& location() const { return location_; }

  private:
    LibraryLocation location_;
    std::unique_ptr<NativeLibWire> wire_;
    std::unique_ptr<Bridge> bridge_;
    std::unique_ptr<NativeLibApi> api_;
};

// The api of the library used by the typed functions below, unless they are given another.
NativeLibApi& current_api();

class ArBridgeService;
class ArDisplaySetupState;
class ArSpaceDisplaySetupManager;
class GlassesService;
class VidraService;
class SocketService;
class VirtualDisplay;

// One method per function identifier; receivers are the handles of the app-side objects.
class NativeLibApi {
  public:
    explicit NativeLibApi(Bridge& bridge) : bridge_(bridge) {}
    Bridge& bridge() { return bridge_; }

    NativeStream<FusionEvent> arBridgeServiceFusionEvents(const NativeHandle& self);               // 1
    Async<ArBridgeService> arBridgeServiceNewInstance();                                           // 2
    Async<void> arBridgeServiceResetCalibration(const NativeHandle& self);                         // 3
    Async<void> arBridgeServiceStartArDriver(const NativeHandle& self, const ArDeviceType& type);  // 4
    Async<void> arBridgeServiceStartCalibration(const NativeHandle& self);                         // 5
    Async<void> arBridgeServiceStopArDriver(const NativeHandle& self);                             // 6
    Async<void> arBridgeServiceStopCalibration(const NativeHandle& self);                          // 7
    Async<OrderedMap<std::string, std::vector<ArDisplaySetupState>>> arSpaceDisplaySetupManagerGetAllSetups(
        const NativeHandle& self);  // 8
    Async<std::vector<RenderingWindow>> arSpaceDisplaySetupManagerGetRenderingWindows(
        const NativeHandle& self,
        const std::string& name);                                        // 9
    Async<ArSpaceDisplaySetupManager> arSpaceDisplaySetupManagerLoad();  // 10
    Async<void> arSpaceDisplaySetupManagerRemoveSetup(const NativeHandle& self,
                                                      const std::string& name);                  // 11
    Async<std::vector<ArDevice>> glassesServiceGetConnectedDevices(const NativeHandle& self);    // 12
    Async<GlassesService> glassesServiceNewInstance();                                           // 13
    NativeStream<std::vector<ArDevice>> glassesServiceSetListener(const NativeHandle& self);     // 14
    Async<void> vidraServiceDisposeTarget(const NativeHandle& self, std::uint32_t target_id);    // 15
    Async<VidraService> vidraServiceNewInstance();                                               // 18
    Async<std::optional<Target>> vidraServiceShowTargetPicker(const NativeHandle& self);         // 20
    NativeStream<ClientMessage> socketServiceClientMessages(const NativeHandle& self);           // 21
    Async<SocketService> socketServiceNewInstance();                                             // 23
    Async<void> socketServiceSendEvent(const NativeHandle& self, const ServerMessage& message);  // 24
    Async<void> socketServiceStartServer(const NativeHandle& self);                              // 25
    Async<std::optional<std::uint32_t>> virtualDisplayAddVirtualDisplay(
        const NativeHandle& self,
        const VirtualDisplayConfig& config);                                                             // 28
    Async<bool> virtualDisplayCheckDriverInstalled(const NativeHandle& self);                            // 29
    Async<std::vector<std::uint32_t>> virtualDisplayGetVirtualDisplayIds(const NativeHandle& self);      // 30
    Async<VirtualDisplay> virtualDisplayNewInstance();                                                   // 31
    Async<void> virtualDisplayRemoveAllVirtualDisplays(const NativeHandle& self);                        // 32
    Async<void> virtualDisplayRemoveVirtualDisplay(const NativeHandle& self, std::uint32_t display_id);  // 33
    Async<ArDevice> arDeviceRemoteDevice(const std::string& address);                                    // 35
    Async<ArDevice> arDeviceVirtualDevice();                                                             // 36
    Async<std::optional<std::string>> cliArgsStringify(const CliArgs& args);                             // 39
    Async<std::vector<RenderingWindow>> commonMonitorHandlerGetRenderingWindows();                       // 43
    Async<std::optional<std::string>> getLogPath();                                                      // 48
    Async<bool> hasAccessibilityPermission();                                                            // 50
    ImmersiveAsset immersiveAssetFromJson(const std::string& json);                                      // 52
    std::string immersiveAssetToJson(const ImmersiveAsset& asset);                                       // 53
    Async<void> initApp();                                                                               // 54
    Async<bool> requestAccessibilityPermission();                                                        // 62
    Async<void> runAsAdmin();                                                                            // 66

  private:
    Bridge& bridge_;
};

// The app-side objects of the opaque library types: each holds one handle, shared by copies.
class ArBridgeService {
  public:
    ArBridgeService(NativeLibApi& api, NativeHandle handle) : api_(&api), handle_(std::move(handle)) {}
    static Async<ArBridgeService> newInstance(NativeLibApi& api = current_api()) {
        return api.arBridgeServiceNewInstance();
    }
    NativeStream<FusionEvent> fusionEvents() const { return api_->arBridgeServiceFusionEvents(handle_); }
    Async<void> resetCalibration() const { return api_->arBridgeServiceResetCalibration(handle_); }
    Async<void> startArDriver(const ArDeviceType& type) const {
        return api_->arBridgeServiceStartArDriver(handle_, type);
    }
    Async<void> startCalibration() const { return api_->arBridgeServiceStartCalibration(handle_); }
    Async<void> stopArDriver() const { return api_->arBridgeServiceStopArDriver(handle_); }
    Async<void> stopCalibration() const { return api_->arBridgeServiceStopCalibration(handle_); }
    const NativeHandle& handle() const { return handle_; }

  private:
    NativeLibApi* api_;
    NativeHandle handle_;
};

// Only ever received inside the reply of getAllSetups; never passed back.
class ArDisplaySetupState {
  public:
    explicit ArDisplaySetupState(NativeHandle handle) : handle_(std::move(handle)) {}
    const NativeHandle& handle() const { return handle_; }

  private:
    NativeHandle handle_;
};

class ArSpaceDisplaySetupManager {
  public:
    ArSpaceDisplaySetupManager(NativeLibApi& api, NativeHandle handle)
        : api_(&api), handle_(std::move(handle)) {}
    static Async<ArSpaceDisplaySetupManager> load(NativeLibApi& api = current_api()) {
        return api.arSpaceDisplaySetupManagerLoad();
    }
    Async<OrderedMap<std::string, std::vector<ArDisplaySetupState>>> getAllSetups() const {
        return api_->arSpaceDisplaySetupManagerGetAllSetups(handle_);
    }
    Async<std::vector<RenderingWindow>> getRenderingWindows(const std::string& name) const {
        return api_->arSpaceDisplaySetupManagerGetRenderingWindows(handle_, name);
    }
    Async<void> removeSetup(const std::string& name) const {
        return api_->arSpaceDisplaySetupManagerRemoveSetup(handle_, name);
    }
    const NativeHandle& handle() const { return handle_; }

  private:
    NativeLibApi* api_;
    NativeHandle handle_;
};

class GlassesService {
  public:
    GlassesService(NativeLibApi& api, NativeHandle handle) : api_(&api), handle_(std::move(handle)) {}
    static Async<GlassesService> newInstance(NativeLibApi& api = current_api()) {
        return api.glassesServiceNewInstance();
    }
    Async<std::vector<ArDevice>> getConnectedDevices() const {
        return api_->glassesServiceGetConnectedDevices(handle_);
    }
    NativeStream<std::vector<ArDevice>> setListener() const {
        return api_->glassesServiceSetListener(handle_);
    }
    const NativeHandle& handle() const { return handle_; }

  private:
    NativeLibApi* api_;
    NativeHandle handle_;
};

class VidraService {
  public:
    VidraService(NativeLibApi& api, NativeHandle handle) : api_(&api), handle_(std::move(handle)) {}
    static Async<VidraService> newInstance(NativeLibApi& api = current_api()) {
        return api.vidraServiceNewInstance();
    }
    Async<void> disposeTarget(std::uint32_t target_id) const {
        return api_->vidraServiceDisposeTarget(handle_, target_id);
    }
    Async<std::optional<Target>> showTargetPicker() const {
        return api_->vidraServiceShowTargetPicker(handle_);
    }
    const NativeHandle& handle() const { return handle_; }

  private:
    NativeLibApi* api_;
    NativeHandle handle_;
};

class SocketService {
  public:
    SocketService(NativeLibApi& api, NativeHandle handle) : api_(&api), handle_(std::move(handle)) {}
    static Async<SocketService> newInstance(NativeLibApi& api = current_api()) {
        return api.socketServiceNewInstance();
    }
    NativeStream<ClientMessage> clientMessages() const { return api_->socketServiceClientMessages(handle_); }
    Async<void> sendEvent(const ServerMessage& message) const {
        return api_->socketServiceSendEvent(handle_, message);
    }
    Async<void> startServer() const { return api_->socketServiceStartServer(handle_); }
    const NativeHandle& handle() const { return handle_; }

  private:
    NativeLibApi* api_;
    NativeHandle handle_;
};

class VirtualDisplay {
  public:
    VirtualDisplay(NativeLibApi& api, NativeHandle handle) : api_(&api), handle_(std::move(handle)) {}
    static Async<VirtualDisplay> newInstance(NativeLibApi& api = current_api()) {
        return api.virtualDisplayNewInstance();
    }
    Async<std::optional<std::uint32_t>> addVirtualDisplay(const VirtualDisplayConfig& config) const {
        return api_->virtualDisplayAddVirtualDisplay(handle_, config);
    }
    Async<bool> checkDriverInstalled() const { return api_->virtualDisplayCheckDriverInstalled(handle_); }
    Async<std::vector<std::uint32_t>> getVirtualDisplayIds() const {
        return api_->virtualDisplayGetVirtualDisplayIds(handle_);
    }
    Async<void> removeAllVirtualDisplays() const {
        return api_->virtualDisplayRemoveAllVirtualDisplays(handle_);
    }
    Async<void> removeVirtualDisplay(std::uint32_t display_id) const {
        return api_->virtualDisplayRemoveVirtualDisplay(handle_, display_id);
    }
    const NativeHandle& handle() const { return handle_; }

  private:
    NativeLibApi* api_;
    NativeHandle handle_;
};

// The static operations of records and the free functions of the library.
namespace ar_device {
inline Async<ArDevice> remoteDevice(const std::string& address, NativeLibApi& api = current_api()) {
    return api.arDeviceRemoteDevice(address);
}
inline Async<ArDevice> virtualDevice(NativeLibApi& api = current_api()) {
    return api.arDeviceVirtualDevice();
}
}  // namespace ar_device
namespace cli_args {
inline Async<std::optional<std::string>> stringify(const CliArgs& args, NativeLibApi& api = current_api()) {
    return api.cliArgsStringify(args);
}
}  // namespace cli_args
namespace immersive_asset {
inline ImmersiveAsset fromJson(const std::string& json, NativeLibApi& api = current_api()) {
    return api.immersiveAssetFromJson(json);
}
inline std::string toJson(const ImmersiveAsset& asset, NativeLibApi& api = current_api()) {
    return api.immersiveAssetToJson(asset);
}
}  // namespace immersive_asset
namespace common_monitor_handler {
inline Async<std::vector<RenderingWindow>> getRenderingWindows(NativeLibApi& api = current_api()) {
    return api.commonMonitorHandlerGetRenderingWindows();
}
}  // namespace common_monitor_handler
inline Async<std::optional<std::string>> getLogPath(NativeLibApi& api = current_api()) {
    return api.getLogPath();
}
inline Async<bool> hasAccessibilityPermission(NativeLibApi& api = current_api()) {
    return api.hasAccessibilityPermission();
}
inline Async<bool> requestAccessibilityPermission(NativeLibApi& api = current_api()) {
    return api.requestAccessibilityPermission();
}
inline Async<void> runAsAdmin(NativeLibApi& api = current_api()) {
    return api.runAsAdmin();
}

}  // namespace nuvik_native
