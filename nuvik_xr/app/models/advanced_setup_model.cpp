#include "models/advanced_setup_model.hpp"

#include <QPointer>

#include <array>

#include "foundation/errors.hpp"
#include "foundation/logger.hpp"
#include "foundation/service_registry.hpp"
#include "foundation/ui.hpp"
#include "models/device_model.hpp"
#include "models/refresh_rate.hpp"
#include "services/ar_space_control.hpp"
#include "services/ar_space_service.hpp"
#include "services/native_service.hpp"
#include "services/virtual_display_service.hpp"
#include "singletons/view_module.hpp"

namespace nvx {

using namespace nuvik_native;

namespace {

constexpr std::array<const char*, kResolutionNames.size()> kResolutionLabels{
    "480p", "720p", "1080p", "1440p", "2160p", "4320p", "Captured"};
constexpr std::array<const char*, kFpsNames.size()> kFpsLabels{"30", "60", "75", "90", "120"};

template <std::size_t N>
QStringList labels(const std::array<const char*, N>& names) {
    QStringList list;
    for (const char* name : names) list << QString::fromLatin1(name);
    return list;
}

template <class Enum, std::size_t N>
std::optional<Enum> fromLabel(const std::array<const char*, N>& names, const QString& label) {
    for (std::size_t i = 0; i < N; ++i)
        if (label == QLatin1String(names[i])) return static_cast<Enum>(i);
    return std::nullopt;
}

template <class Enum, std::size_t N>
QString toLabel(const std::array<const char*, N>& names, Enum value) {
    auto index = static_cast<std::size_t>(value);
    return index < N ? QString::fromLatin1(names[index]) : QString();
}

QCoro::Task<> launchFree(QPointer<ArSpaceService> arSpace) {
    if (arSpace) co_await arSpace->startFreeSetupArSpace();
}
QCoro::Task<> launchSaved(QPointer<ArSpaceService> arSpace, SavedSetup setup) {
    if (arSpace) co_await arSpace->startWithDisplayCount(std::move(setup));
}

}  // namespace

QString resolutionLabel(Resolution resolution) {
    return toLabel(kResolutionLabels, resolution);
}
QString fpsLabel(Fps fps) {
    return toLabel(kFpsLabels, fps);
}
std::optional<Resolution> resolutionFromLabel(const QString& label) {
    return fromLabel<Resolution>(kResolutionLabels, label);
}
std::optional<Fps> fpsFromLabel(const QString& label) {
    return fromLabel<Fps>(kFpsLabels, label);
}

QString monitorSummary(const RenderingWindow& window) {
    QString rate;
    if (window.window_type.kind == RenderingWindowType::Kind::Display)
        rate = " @" + refreshRateText(window.window_type.refresh_rate) + "Hz";
    return QString("%1x%2%3 ( Rendering: %4 @%5Hz ) \u270E")
        .arg(window.width)
        .arg(window.height)
        .arg(rate, resolutionLabel(window.properties.capture_resolution),
             fpsLabel(window.properties.capture_fps));
}

// --- the custom setup

AdvancedSetupModel::AdvancedSetupModel(QObject* parent) : QObject(parent) {
    if (auto context = contextSource()()) bind(*context);
}

AdvancedSetupModel::AdvancedSetupModel(NativeService& native, ArSpaceControl& arSpace,
                                       VirtualDisplayService& virtualDisplays, AdvancedLaunch launch,
                                       QObject* parent)
    : QObject(parent) {
    bind({&native, &arSpace, &virtualDisplays, std::move(launch)});
}

void AdvancedSetupModel::bind(const AdvancedSetupContext& context) {
    native_ = context.native;
    arSpace_ = context.arSpace;
    virtualDisplays_ = context.virtualDisplays;
    launch_ = context.launch;
    shown_ = native_->arSpaceRenderingWindows()();
    watch_ =
        native_->arSpaceRenderingWindows().subscribe([this](const std::vector<RenderingWindow>& windows) {
            shown_ = windows;
            emit monitorsChanged();
        });
}

QVariantList AdvancedSetupModel::monitors() const {
    QVariantList list;
    for (const auto& window : shown_) {
        QVariantMap map = toVariant(window);
        map.insert("summary", monitorSummary(window));
        map.insert("resolutionLabel", resolutionLabel(window.properties.capture_resolution));
        map.insert("fpsLabel", fpsLabel(window.properties.capture_fps));
        list << map;
    }
    return list;
}

QStringList AdvancedSetupModel::resolutionLabels() const {
    return labels(kResolutionLabels);
}
QStringList AdvancedSetupModel::fpsLabels() const {
    return labels(kFpsLabels);
}

const RenderingWindow* AdvancedSetupModel::shown(qint64 id) const {
    for (const auto& window : shown_)
        if (static_cast<qint64>(window.id) == id) return &window;
    return nullptr;
}

bool AdvancedSetupModel::updateProperty(qint64 id, const QVariantMap& changes) {
    const auto* window = shown(id);
    if (!window) return false;
    std::optional<bool> enabled;
    std::optional<Fps> fps;
    std::optional<Resolution> resolution;
    if (changes.contains("enabled")) enabled = changes.value("enabled").toBool();
    if (changes.contains("fps")) {
        fps = fpsFromLabel(changes.value("fps").toString());
        if (!fps) return false;
    }
    if (changes.contains("resolution")) {
        resolution = resolutionFromLabel(changes.value("resolution").toString());
        if (!resolution) return false;
    }
    detach(updateProperty(*window, enabled, fps, resolution));
    return true;
}

QCoro::Task<> AdvancedSetupModel::updateProperty(RenderingWindow window, std::optional<bool> enabled,
                                                 std::optional<Fps> fps,
                                                 std::optional<Resolution> resolution) {
    if (!native_) co_return;
    if (enabled) window.properties.enabled = *enabled;
    if (fps) window.properties.capture_fps = *fps;
    if (resolution) window.properties.capture_resolution = *resolution;
    native_->updateRenderingWindow(window);
    ServerMessage message =
        window.properties.enabled ? ServerMessage::activate(window) : ServerMessage::deactivate(window);
    co_await arSpace_->sendMessageToArSpace(std::move(message));
}

bool AdvancedSetupModel::copyMonitor(qint64 id) {
    const auto* window = shown(id);
    if (!window) return false;
    detach(copyMonitor(*window));
    return true;
}

QCoro::Task<> AdvancedSetupModel::copyMonitor(RenderingWindow window) {
    if (!virtualDisplays_) co_return;
    logInfo("Copying Monitor");
    std::optional<DialogController> overlay;
    try {
        overlay = UI::instance().showProgressIndicator();
        auto name = virtualDisplays_->generateUniqueNameForVirtualDisplay(window.friendly_name);
        co_await virtualDisplays_->addVirtualDisplay(toVirtualDisplayConfig(window, std::move(name)));
    } catch (...) {
        QString text = errorText(std::current_exception());
        logInfo("Error copying monitor: " + text.toStdString());
        detach(UI::instance().presentError("Failed to copy monitor, try again: " + text));
    }
    if (overlay) overlay->close();
}

bool AdvancedSetupModel::removeMonitor(qint64 id) {
    const auto* window = shown(id);
    if (!window) return false;
    detach(native_->removeRenderingWindow(*window));
    return true;
}

void AdvancedSetupModel::refreshAvailableMonitors() {
    if (native_) detach(native_->refreshAvailableMonitors());
}
void AdvancedSetupModel::addMonitor() {
    if (virtualDisplays_) virtualDisplays_->startAddVirtualDisplayFlow();
}
void AdvancedSetupModel::pickTarget() {
    if (native_) detach(native_->pickTarget());
}

void AdvancedSetupModel::connectArSpace(const QVariant& setup) {
    detach(connectArSpace(savedSetupFromVariant(setup)));
}

QCoro::Task<> AdvancedSetupModel::connectArSpace(std::optional<SavedSetup> setup) {
    if (!launch_.freeSetup || !launch_.savedSetup) co_return;
    if (setup)
        co_await launch_.savedSetup(std::move(*setup));
    else
        co_await launch_.freeSetup();
}

std::function<std::optional<AdvancedSetupContext>()>& AdvancedSetupModel::contextSource() {
    static std::function<std::optional<AdvancedSetupContext>()> source =
        []() -> std::optional<AdvancedSetupContext> {
        auto& registry = ServiceRegistry::instance();
        if (!registry.has<NativeService>() || !registry.has<ArSpaceService>() ||
            !registry.has<VirtualDisplayService>())
            return std::nullopt;
        auto* arSpace = &service<ArSpaceService>();
        QPointer<ArSpaceService> guard(arSpace);
        // Plain lambdas over coroutines of their own: a coroutine lambda's captures would live
        // only as long as the lambda.
        AdvancedLaunch launch{[guard] { return launchFree(guard); },
                              [guard](SavedSetup setup) { return launchSaved(guard, std::move(setup)); }};
        return AdvancedSetupContext{&service<NativeService>(), arSpace, &service<VirtualDisplayService>(),
                                    std::move(launch)};
    };
    return source;
}

void registerAdvancedSetupViews() {
    qRegisterMetaType<std::vector<RenderingWindow>>();
    registerViewModule();
}

}  // namespace nvx
