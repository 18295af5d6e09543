#include "services/virtual_display_service.hpp"

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "foundation/app_router.hpp"
#include "foundation/errors.hpp"
#include "foundation/logger.hpp"
#include "foundation/service_registry.hpp"
#include "foundation/ui.hpp"
#include "services/native_service.hpp"

namespace nvx {

using namespace nuvik_native;
using namespace std::chrono_literals;

namespace {

const std::vector<int> kRatesA{24, 30, 60, 144, 240};
const std::vector<int> kRatesB{60, 144, 240};
const std::vector<int> kRatesC{60};

constexpr const char* kNotVerified = "Failed to verify new display id, please toggle new added display";
constexpr const char* kRemoveFailed = "Failed to remove monitor, try again";
constexpr const char* kRemoveAllFailed = "Failed to remove all virtual displays, try again";
constexpr int kPolls = 5;

}  // namespace

std::string VirtualDisplayResolution::compositeKey() const {
    return std::to_string(width) + "x" + std::to_string(height) + "-" + label + "-" + aspect;
}

std::string VirtualDisplayResolution::itemText() const {
    std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (label.empty()) return size;
    return size + " (" + label + " " + aspect + ")";
}

const std::vector<VirtualDisplayResolution>& VirtualDisplayResolution::options() {
    static const std::vector<VirtualDisplayResolution> rows{
        {4096, 2160, "DCI 4K", "1.90:1", kRatesA},   {3840, 2160, "4K UHD", "16:9", kRatesA},
        {3840, 1600, "UltraWide", "24:10", kRatesA}, {3840, 1080, "UltraWide", "32:9", kRatesA},
        {3440, 1440, "3K", "21.5:9", kRatesA},       {3240, 2160, "3K", "3:2", kRatesC},
        {3200, 1800, "3K", "16:9", kRatesA},         {3000, 2000, "3K", "3:2", kRatesC},
        {2880, 1800, "2.8K", "16:10", kRatesC},      {2880, 1620, "2.8K", "16:9", kRatesA},
        {2560, 1600, "2K", "16:10", kRatesA},        {2560, 1440, "2K", "16:9", kRatesA},
        {2560, 1080, "UltraWide", "21:9", kRatesA},  {1920, 1200, "FHD", "16:10", kRatesB},
        {1920, 1080, "FHD", "16:9", kRatesA},        {1800, 1200, "FHD", "3:2", kRatesC},
        {1680, 1050, "HD+", "16:10", kRatesB},       {1600, 1200, "HD+", "4:3", kRatesA},
        {1600, 900, "HD+", "16:9", kRatesB},         {1440, 900, "HD", "16:10", kRatesB},
        {1280, 800, "HD", "16:10", kRatesB},         {1280, 720, "HD", "16:9", kRatesB},
    };
    return rows;
}

const VirtualDisplayResolution& VirtualDisplayResolution::defaultOption() {
    return options()[14];
}

std::optional<VirtualDisplayResolution> VirtualDisplayResolution::fromCompositeKey(const std::string& key) {
    for (const auto& row : options())
        if (row.compositeKey() == key) return row;
    return std::nullopt;
}

VirtualDisplayConfig buildVirtualDisplayConfig(std::uint32_t width, std::uint32_t height) {
    return VirtualDisplayConfig{
        width,
        height,
        kVirtualDisplayDriverParameter,
        kVirtualDisplayDriverFlag,
        60,
        service<VirtualDisplayService>().generateUniqueNameForVirtualDisplay(kVirtualDesktopBaseName)};
}

VirtualDisplayConfig toVirtualDisplayConfig(const RenderingWindow& window, std::string name) {
    std::uint32_t refresh = 60;
    if (window.window_type.kind == RenderingWindowType::Kind::Display) {
        // A monitor whose rate is unknown (reported as 0) or nonsense would give a display that
        // never refreshes: such a copy gets the usual 60 Hz.
        const double rate = std::trunc(static_cast<double>(window.window_type.refresh_rate));
        if (std::isfinite(rate) && rate >= 1 && rate <= 1000) refresh = static_cast<std::uint32_t>(rate);
    }
    return VirtualDisplayConfig{
        window.width, window.height,  kVirtualDisplayDriverParameter, kVirtualDisplayDriverFlag,
        refresh,      std::move(name)};
}

VirtualDisplayService::VirtualDisplayService(ArSpaceControl& arSpace)
    : arSpaceService_(&arSpace),
      delay_([](std::chrono::milliseconds wait) { return QCoro::sleepFor(wait); }) {}

void VirtualDisplayService::init(NativeService& native) {
    nativeService_ = &native;
    virtualDisplay_ = native.virtualDisplay();
}

const VirtualDisplay& VirtualDisplayService::handle() const {
    if (!virtualDisplay_) throw std::logic_error("VirtualDisplayService has no virtual-display handle");
    return *virtualDisplay_;
}

void VirtualDisplayService::tellArSpace(ServerMessage message) {
    detach(arSpaceService_->sendMessageToArSpace(std::move(message)));
}

QCoro::Task<std::optional<RenderingWindow>> VirtualDisplayService::addVirtualDisplay(
    VirtualDisplayConfig config, bool notifyArSpace, bool showError) {
    logInfo("Adding Virtual Display...");
    const auto id = co_await handle().addVirtualDisplay(config);
    logInfo("Create Display: " + (id ? std::to_string(*id) : std::string("null")));
    if (!id) throw AppException("Failed to add virtual display");
    logInfo("Added " + std::to_string(*id));
    const auto window = co_await waitForVirtualDisplay(*id);
    if (!window) {
        if (notifyArSpace) tellArSpace(ServerMessage::show_popup(kNotVerified));
        if (showError) {
            QString warning(kNotVerified);  // no temporaries in co_await expressions (GCC 12)
            co_await UI::instance().presentWarning(std::move(warning));
        }
    } else if (notifyArSpace) {
        // The renderer shows the new display at once.
        tellArSpace(ServerMessage::activate(*window));
    }
    co_return window;
}

QCoro::Task<std::optional<RenderingWindow>> VirtualDisplayService::waitForVirtualDisplay(std::uint32_t id) {
    // The system lists a new display a moment after the driver made it; ask the library itself,
    // since the device service's list changes only with the next display event.
    for (int poll = 0; poll < kPolls; ++poll) {
        logInfo("Checking if display available");
        const auto current = co_await common_monitor_handler::getRenderingWindows();
        auto it = std::find_if(current.begin(), current.end(),
                               [id](const RenderingWindow& w) { return w.id == id; });
        if (it != current.end()) co_return *it;
        co_await delay_(1000ms);
    }
    co_return std::nullopt;
}

QCoro::Task<> VirtualDisplayService::removeVirtualDisplayByMonitor(RenderingWindow window) {
    logInfo("Removing Monitor");
    std::optional<DialogController> overlay;
    if (AppRouter::instance().context()) overlay = UI::instance().showProgressIndicator();
    std::exception_ptr failure;
    try {
        ServerMessage deactivate{ServerMessage::deactivate(window)};  // named: see addVirtualDisplay
        co_await arSpaceService_->sendMessageToArSpace(std::move(deactivate));
        co_await delay_(1000ms);  // the renderer lets go of the screen first
        co_await removeVirtualDisplay(window.id);
        logInfo("Monitor " + std::to_string(window.id) + " Removed");
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logInfo("Error removing monitor: " + errorText(failure).toStdString());
        tellArSpace(ServerMessage::show_popup(kRemoveFailed));
        UI::instance().presentError(kRemoveFailed);
    }
    if (overlay) overlay->close();
    // The monitor list changes with the display-change refresh, once the system has let go.
}

QCoro::Task<> VirtualDisplayService::removeVirtualDisplay(std::uint32_t id) {
    co_await handle().removeVirtualDisplay(id);
    logInfo("Remove Display: " + std::to_string(id));
}

QCoro::Task<bool> VirtualDisplayService::removeAllVirtualDisplays() {
    std::exception_ptr failure;
    try {
        co_await handle().removeAllVirtualDisplays();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return true;
    logInfo("Failed to remove all virtual displays: " + errorText(failure).toStdString());
    tellArSpace(ServerMessage::show_popup(kRemoveAllFailed));
    UI::instance().presentError(kRemoveAllFailed);
    co_return false;
}

QCoro::Task<bool> VirtualDisplayService::removeAll() {
    if (!nativeService_) throw std::logic_error("VirtualDisplayService is not initialised");
    const auto before = nativeService_->monitors.value();
    const bool removed = co_await removeAllVirtualDisplays();
    co_await nativeService_->removeAllPickedTargets();
    co_await delay_(2000ms);
    co_await nativeService_->refreshAvailableMonitors();
    const auto& after = nativeService_->monitors.value();
    for (const auto& monitor : before) {
        bool present = std::any_of(after.begin(), after.end(),
                                   [&](const RenderingWindow& w) { return w.id == monitor.id; });
        if (present) continue;
        logInfo("Removed display: " + std::to_string(monitor.id));
        tellArSpace(ServerMessage::deactivate(monitor));
    }
    co_return removed;
}

QCoro::Task<std::set<std::uint32_t>> VirtualDisplayService::getVirtualDisplayIds() {
    const auto ids = co_await handle().getVirtualDisplayIds();
    co_return std::set<std::uint32_t>(ids.begin(), ids.end());
}

std::string VirtualDisplayService::generateUniqueNameForVirtualDisplay(const std::string& base) const {
    static const std::vector<RenderingWindow> none;
    const auto& monitors = nativeService_ ? nativeService_->monitors.value() : none;
    for (std::uint64_t n = 1;; ++n) {
        std::string candidate = base + " " + std::to_string(n);
        bool taken = std::any_of(monitors.begin(), monitors.end(),
                                 [&](const RenderingWindow& w) { return w.friendly_name == candidate; });
        if (!taken) return candidate;
    }
}

void VirtualDisplayService::startAddVirtualDisplayFlow() {
    AppRouter::instance().push("AddVirtualDisplays");
}

}  // namespace nvx
