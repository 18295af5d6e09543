#include "library.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "ar_bridge_service.hpp"
#include "base/log.hpp"
#include "common_qov/common_monitor_handler.hpp"
#include "common_qov/persistent_init.hpp"
#include "common_qov/storage_manager.hpp"
#include "glasses.hpp"
#include "jsonio/finite.hpp"
#include "jsonio/jsonio.hpp"
#include "nuvikcore/replies.hpp"
#include "platform.hpp"
#include "records/bridge.hpp"
#include "records/virtual_display_config.hpp"
#include "socket_service.hpp"
#include "target_picker.hpp"
#include "virtual_displays.hpp"

namespace nuvikcore {

namespace {

namespace codec = records::codec;
using records::wire::Reader;
using records::wire::Writer;

inline constexpr std::string_view kLibraryTarget = "nuvikcore";
#if defined(_WIN32)
inline constexpr std::string_view kNothingToInstall =
    "This build of nuvikcore runs no driver installer; nothing was run";
#else
inline constexpr std::string_view kNothingToInstall =
    "There is no virtual-display driver to install on Linux: virtual displays are made through the X server "
    "(RandR); nothing was run";
#endif

class SetupState final : public Object {
  public:
    explicit SetupState(common_qov::ArDisplaySetupState s)
        : Object(OpaqueType::ArDisplaySetupState), state(std::move(s)) {}
    common_qov::ArDisplaySetupState state;
};

// The saved layouts, read from the renderer's file at every call (the renderer may have saved
// one since the screen loaded), under the lock that the renderer takes for its changes too.
class SetupManager final : public Object {
  public:
    SetupManager() : Object(OpaqueType::ArSpaceDisplaySetupManager) {}

    // The file as it is now, with its lock held while the result lives (or the lock's fault).
    static base::Result<common_qov::LockedDisplaySetups, std::string> open() {
        auto locked = common_qov::try_load_display_setups();
        if (!locked.setups) return base::make_unexpected(locked.setups.error().text());
        return locked;
    }
};

Bytes handle_reply(std::uint64_t address) {
    return success_reply([&](Writer& w) {
        w.u64(address);
        w.i32(kHandleExternalSize);
    });
}

Bytes new_object(std::shared_ptr<Object> object) {
    return handle_reply(registry().add(std::move(object)));
}

Bytes bool_reply(bool value) {
    return success_reply([&](Writer& w) { w.boolean(value); });
}

Bytes optional_string_reply(const std::optional<std::string>& text) {
    return success_reply([&](Writer& w) { w.option(text, [&](const std::string& t) { w.string(t); }); });
}

Bytes windows_reply(const std::vector<::records::RenderingWindow>& windows) {
    return success_reply([&](Writer& w) {
        w.list(windows, [&](const ::records::RenderingWindow& window) { codec::write(w, window); });
    });
}

Bytes device_reply(const records::ArDevice& device) {
    return success_reply([&](Writer& w) { codec::write(w, device); });
}

template <class T, class E>
Bytes unit_or_error(const base::Result<T, E>& result) {
    return result ? unit_reply() : error_reply(result.error());
}

void log_unreadable_setups(const std::string& why) {
    base::log::error(kLibraryTarget, "the saved layouts cannot be read: {}", why);
}

Bytes optional_id_reply(std::optional<std::uint32_t> id) {
    return success_reply([&](Writer& w) { w.option(id, [&](std::uint32_t v) { w.u32(v); }); });
}

// The config as it came; its name is checked here, so that a name that is not UTF-8 is a
// refusal of this display and not a broken call.
std::optional<DisplayRequest> read_display_request(Reader& r) {
    const auto config = [&] {
        Reader::UncheckedStrings as_sent(r);
        return codec::read<records::VirtualDisplayConfig>(r);
    }();
    // The driver's parameter and flag mean nothing here: no driver.
    if (auto fault = request_fault(config.width, config.height, config.refreshRate, config.name)) {
        base::log::error(kVirtualDisplayTarget, "No virtual display was made: {}", *fault);
        return std::nullopt;
    }
    return DisplayRequest{config.width, config.height, config.refreshRate, config.name};
}

VirtualDisplays& displays_of(const std::shared_ptr<Object>& receiver) {
    return std::static_pointer_cast<VirtualDisplayService>(receiver)->displays();
}

std::optional<std::string> log_folder() {
    const std::filesystem::path storage = common_qov::path_from_utf8(common_qov::storage_dir());
    const std::u8string logs = (storage.parent_path() / "logs").u8string();
    return std::string(logs.begin(), logs.end());
}

}  // namespace

bool Library::init_host(const NvHostApi* api) {
    if (!host().install(api)) return false;
    prepare_platform();
    std::lock_guard lock(mutex_);
    stopping_ = false;  // an app may bind the library again after its loop ended
    return true;
}

std::uint32_t Library::capabilities() const {
    return platform_target_picker()->supported() ? NV_CAPABILITY_PICKED_TARGETS : 0u;
}

void Library::dispatch_async(std::int32_t id, std::int64_t port, Bytes args) {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    tasks_.push_back([this, id, port, args = std::move(args)] {
        // An empty reply is one that is answered later (the picker answers once the user chose).
        if (auto reply = handle(id, args, false, port); !reply.empty()) host().post(port, reply);
    });
    if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
    wake_.notify_one();
}

Bytes Library::dispatch_sync(std::int32_t id, const Bytes& args) {
    return handle(id, args, true);
}

void Library::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
        if (stopping_) return;
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        lock.lock();
    }
}

void Library::shutdown() {
    host().clear();
    std::thread worker;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        tasks_.clear();
        worker = std::move(worker_);
    }
    wake_.notify_all();
    if (worker.joinable()) worker.join();
    for (const auto& object : registry().all()) object->stop();
}

Bytes Library::handle(std::int32_t id, const Bytes& args, bool sync, std::int64_t port) {
    const FunctionInfo* info = find_function(id);
    if (!info) return panic_reply("unknown function id " + std::to_string(id));
    if ((info->kind == CallKind::Sync) != sync)
        return panic_reply("function " + std::to_string(id) + " called with the wrong kind of call");

    Reader r(args);
    std::shared_ptr<Object> receiver;
    std::uint64_t receiver_address = 0;
    try {
        if (info->receiver != OpaqueType::None) {
            receiver_address = r.u64();
            receiver = registry().find(receiver_address, info->receiver);
            if (!receiver) return panic_reply("not a live " + std::string(opaque_type_name(info->receiver)));
        }
    } catch (const std::exception& error) {
        return panic_reply(std::string("bad arguments: ") + error.what());
    }
    // The count the app took for the call is this call's: given back when it is answered.
    struct ReleaseOnReturn {
        std::uint64_t address;
        OpaqueType type;
        ~ReleaseOnReturn() {
            if (address) registry().change_count(address, type, -1);
        }
    } release{receiver_address, info->receiver};

    auto stream_sink = [&] { return std::stoll(r.string()); };

    try {
        switch (id) {
            case fn::initApp:
                base::log::set_sink(base::log::stderr_sink(), base::log::Level::Info);
                return unit_reply();
            case fn::getLogPath: return optional_string_reply(log_folder());
            case fn::hasAccessibilityPermission:
            case fn::requestAccessibilityPermission:
                // Neither platform asks the user before input is watched or simulated.
                return bool_reply(true);

            case fn::CliArgs_stringify: {
                auto args_record = codec::read<::records::CliArgs>(r);
                if (!jsonio::all_finite(args_record)) {
                    // JSON would carry it as null, which the renderer refuses: no text instead.
                    base::log::error(kLibraryTarget,
                                     "the start-up arguments hold a number that is not finite");
                    return optional_string_reply(std::nullopt);
                }
                try {
                    return optional_string_reply(jsonio::to_json(args_record));
                } catch (const std::exception& error) {
                    // No error of its own: no text is how it says that none could be made.
                    base::log::error(kLibraryTarget, "the start-up arguments cannot be written: {}",
                                     error.what());
                    return optional_string_reply(std::nullopt);
                }
            }
            case fn::ImmersiveAsset_fromJson: {
                auto asset = jsonio::from_json<::records::ImmersiveAsset>(r.string());
                if (!asset) return error_reply(asset.error().text());
                return success_reply([&](Writer& w) { codec::write(w, *asset); });
            }
            case fn::ImmersiveAsset_toJson: {
                auto asset = codec::read<::records::ImmersiveAsset>(r);
                auto text = jsonio::to_json(asset);
                return success_reply([&](Writer& w) { w.string(text); });
            }
            case fn::CommonMonitorHandler_getRenderingWindows:
                return windows_reply(common_qov::all_monitors());

            // The saved layouts are plain functions too: a file that cannot be read is logged
            // and reads as no layouts (every call reads it again).
            case fn::ArSpaceDisplaySetupManager_load: {
                if (auto setups = SetupManager::open(); !setups) log_unreadable_setups(setups.error());
                return new_object(std::make_shared<SetupManager>());
            }
            case fn::ArSpaceDisplaySetupManager_getAllSetups: {
                auto opened = SetupManager::open();
                if (!opened) {
                    log_unreadable_setups(opened.error());
                    return success_reply([](Writer& w) { w.count(0); });
                }
                auto& setups = *opened->setups;
                std::vector<const std::string*> names;
                for (const auto& [name, states] : setups->setups) names.push_back(&name);
                std::sort(names.begin(), names.end(), [](const auto* a, const auto* b) { return *a < *b; });
                // Handles go out only with a whole reply: those of a reply that failed are released.
                std::vector<std::uint64_t> handed;
                try {
                    return success_reply([&](Writer& w) {
                        w.count(names.size());
                        for (const std::string* name : names) {
                            w.string(*name);
                            const auto& states = setups->setups.at(*name);
                            w.count(states.size());
                            for (const auto& state : states) {
                                handed.push_back(registry().add(std::make_shared<SetupState>(state)));
                                w.u64(handed.back());
                                w.i32(kHandleExternalSize);
                            }
                        }
                    });
                } catch (...) {
                    for (auto address : handed)
                        registry().change_count(address, OpaqueType::ArDisplaySetupState, -1);
                    throw;
                }
            }
            case fn::ArSpaceDisplaySetupManager_getRenderingWindows: {
                auto name = r.string();
                auto opened = SetupManager::open();
                std::vector<::records::RenderingWindow> windows;
                if (!opened) {
                    log_unreadable_setups(opened.error());
                    return windows_reply(windows);
                }
                auto& setups = *opened->setups;
                if (auto it = setups->setups.find(name); it != setups->setups.end())
                    for (const auto& state : it->second) windows.push_back(state.rendering_window);
                return windows_reply(windows);
            }
            // A removal is acknowledged only once the file without it is written, under the
            // lock: the renderer's next save then keeps it removed.
            case fn::ArSpaceDisplaySetupManager_removeSetup: {
                auto name = r.string();
                auto opened = SetupManager::open();
                if (!opened) {
                    log_unreadable_setups(opened.error());
                    return unit_reply();
                }
                auto& setups = *opened->setups;
                if (!setups->setups.contains(name)) return unit_reply();
                std::string fault;
                if (!opened->lock) {
                    fault = opened->lock.error().text();
                } else if (auto saved = setups.update([&](auto& s) { s.setups.erase(name); }); !saved) {
                    fault = saved.error().text();
                } else {
                    return unit_reply();
                }
                const std::string why = fmt::format(
                    "the layout \"{}\" was not removed: the saved layouts could not be written: {}", name,
                    fault);
                base::log::error(kLibraryTarget, "{}", why);
                return error_reply(why);
            }

            case fn::SocketService_newInstance: return new_object(std::make_shared<SocketService>());
            case fn::SocketService_clientMessages:
                std::static_pointer_cast<SocketService>(receiver)->set_sink(stream_sink());
                return unit_reply();
            case fn::SocketService_startServer:
                return unit_or_error(std::static_pointer_cast<SocketService>(receiver)->start());
            case fn::SocketService_sendEvent: {
                auto message = codec::read<::records::ServerMessage>(r);
                return unit_or_error(std::static_pointer_cast<SocketService>(receiver)->send(message));
            }

            case fn::GlassesService_newInstance: return new_object(std::make_shared<GlassesService>());
            case fn::GlassesService_getConnectedDevices: {
                auto devices = std::static_pointer_cast<GlassesService>(receiver)->connected_devices();
                if (!devices) {
                    // No error of its own: no list is no glasses.
                    base::log::error(kGlassesTarget, "listing the glasses failed: {}", devices.error());
                    devices = std::vector<records::ArDevice>{};
                }
                return success_reply([&](Writer& w) {
                    w.list(*devices, [&](const records::ArDevice& d) { codec::write(w, d); });
                });
            }
            case fn::GlassesService_setListener:
                std::static_pointer_cast<GlassesService>(receiver)->set_listener(stream_sink());
                return unit_reply();
            case fn::ArDevice_virtualDevice: {
                records::ArDevice device{"virtual", "Virtual Device", "NuvikXR", 0, 0, {}};
                return device_reply(device);
            }
            case fn::ArDevice_remoteDevice: {
                auto address = r.string();
                auto name = r.string();
                records::ArDevice device{
                    "remote:" + address, name, "Remote", 0, 0, records::ArDeviceType::remote(address)};
                return device_reply(device);
            }

            case fn::ArBridgeService_newInstance: return new_object(std::make_shared<ArBridgeService>());
            case fn::ArBridgeService_fusionEvents:
                std::static_pointer_cast<ArBridgeService>(receiver)->set_sink(stream_sink());
                return unit_reply();
            case fn::ArBridgeService_startArDriver: {
                auto kind = r.option([&] { return codec::read<::records::ArDeviceType>(r); });
                auto service = std::static_pointer_cast<ArBridgeService>(receiver);
                if (!kind) {
                    service->stop_driver();
                    return unit_reply();
                }
                service->start_driver(*kind);
                return unit_reply();
            }
            case fn::ArBridgeService_stopArDriver:
                std::static_pointer_cast<ArBridgeService>(receiver)->stop_driver();
                return unit_reply();
            case fn::ArBridgeService_startCalibration:
                return unit_or_error(std::static_pointer_cast<ArBridgeService>(receiver)->command(
                    ar_bridge::FusionCommand::StartCalibration));
            case fn::ArBridgeService_stopCalibration:
                return unit_or_error(std::static_pointer_cast<ArBridgeService>(receiver)->command(
                    ar_bridge::FusionCommand::StopCalibration));
            case fn::ArBridgeService_resetCalibration:
                return unit_or_error(std::static_pointer_cast<ArBridgeService>(receiver)->command(
                    ar_bridge::FusionCommand::ResetCalibration));

            case fn::VidraService_newInstance: return new_object(std::make_shared<VidraService>());
            case fn::VidraService_showTargetPicker:
                std::static_pointer_cast<VidraService>(receiver)->show_picker(port);
                return {};
            case fn::VidraService_disposeTarget:
                std::static_pointer_cast<VidraService>(receiver)->dispose(r.u32());
                return unit_reply();

            // Plain functions: what goes wrong is logged, and the answer is the plain one (no
            // id, false, an empty list or unit).
            case fn::VirtualDisplay_newInstance: return new_object(std::make_shared<VirtualDisplayService>());
            case fn::VirtualDisplay_checkDriverInstalled: return bool_reply(displays_of(receiver).can_make());
            case fn::VirtualDisplay_getVirtualDisplayIds: {
                auto ids = displays_of(receiver).ids();
                return success_reply([&](Writer& w) { w.u32_list(ids); });
            }
            case fn::VirtualDisplay_addVirtualDisplay: {
                auto request = read_display_request(r);
                if (!request) return optional_id_reply(std::nullopt);
                auto made = displays_of(receiver).add(*request);
                if (!made) {
                    base::log::error(kVirtualDisplayTarget, "{}", made.error());
                    return optional_id_reply(std::nullopt);
                }
                return optional_id_reply(*made);
            }
            case fn::VirtualDisplay_removeVirtualDisplay: {
                const auto display_id = r.u32();
                auto removed = displays_of(receiver).remove(display_id);
                if (!removed) base::log::error(kVirtualDisplayTarget, "{}", removed.error());
                return unit_reply();
            }
            case fn::VirtualDisplay_removeAllVirtualDisplays: {
                auto removed = displays_of(receiver).remove_all();
                if (!removed) base::log::error(kVirtualDisplayTarget, "{}", removed.error());
                return unit_reply();
            }
            // Nothing is ever run elevated, least of all a script from the working directory.
            case fn::runAsAdmin: return error_reply(kNothingToInstall);
        }
    } catch (const records::wire::DecodeError& error) {
        return panic_reply(std::string("bad arguments: ") + error.what());
    } catch (const std::exception& error) {
        return panic_reply(std::string(info->name) + " failed: " + error.what());
    }
    return panic_reply("function " + std::to_string(id) + " has no implementation");
}

Library& library() {
    // Never destroyed: threads of the library may still run while the process exits.
    static auto* instance = new Library;
    return *instance;
}

}  // namespace nuvikcore
