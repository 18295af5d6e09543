#include "models/virtual_display_model.hpp"

#include <optional>

#include "data/capabilities.hpp"
#include "foundation/app_router.hpp"
#include "foundation/errors.hpp"
#include "foundation/logger.hpp"
#include "foundation/service_registry.hpp"
#include "foundation/storage_service.hpp"
#include "foundation/ui.hpp"
#include "services/virtual_display_service.hpp"

namespace nvx {

namespace {

const auto& rows() {
    return VirtualDisplayResolution::options();
}

int defaultIndex() {
    const auto& all = rows();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i] == VirtualDisplayResolution::defaultOption()) return static_cast<int>(i);
    return 0;
}

}  // namespace

VirtualDisplayModel& VirtualDisplayModel::instance() {
    static VirtualDisplayModel views;
    return views;
}

QVariantList VirtualDisplayModel::resolutions() const {
    QVariantList list;
    for (const auto& row : rows()) {
        QVariantList rates;
        for (int rate : row.refreshRates) rates << rate;
        list << QVariantMap{{"width", row.width},
                            {"height", row.height},
                            {"label", QString::fromStdString(row.label)},
                            {"aspect", QString::fromStdString(row.aspect)},
                            {"refreshRates", rates},
                            {"compositeKey", QString::fromStdString(row.compositeKey())},
                            {"text", QString::fromStdString(row.itemText())}};
    }
    return list;
}

bool VirtualDisplayModel::canAddVirtualDisplayName() const {
    return Capabilities::canAddVirtualDisplayName;
}

int VirtualDisplayModel::rememberedResolutionIndex() const {
    auto& registry = ServiceRegistry::instance();
    if (!registry.has<StorageService>()) return defaultIndex();
    std::optional<std::string> key;
    try {
        key = registry.get<StorageService>().lastSelectedResolution();
    } catch (const std::exception& error) {
        // A value of another kind: the choice is forgotten.
        logError(error);
        registry.get<StorageService>().setLastSelectedResolution(std::nullopt);
        return defaultIndex();
    }
    if (!key) return defaultIndex();
    const auto& all = rows();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].compositeKey() == *key) return static_cast<int>(i);
    return defaultIndex();
}

void VirtualDisplayModel::rememberResolution(int index) {
    const auto& all = rows();
    if (index < 0 || static_cast<std::size_t>(index) >= all.size()) return;
    auto& registry = ServiceRegistry::instance();
    if (!registry.has<StorageService>()) return;
    registry.get<StorageService>().setLastSelectedResolution(
        all[static_cast<std::size_t>(index)].compositeKey());
}

QString VirtualDisplayModel::uniqueName(const QString& base) const {
    auto& registry = ServiceRegistry::instance();
    if (!registry.has<VirtualDisplayService>()) return base + " 1";
    return QString::fromStdString(
        registry.get<VirtualDisplayService>().generateUniqueNameForVirtualDisplay(base.toStdString()));
}

int VirtualDisplayModel::initialRefreshRate(const QVariantList& rates) const {
    for (const auto& rate : rates)
        if (rate.toInt() == 60) return 60;
    return rates.isEmpty() ? 60 : rates.first().toInt();
}

int VirtualDisplayModel::addVirtualMonitor(int width, int height, int refreshRate, const QString& name) {
    const int request = ++nextRequest_;
    detach([](VirtualDisplayModel* self, int id, int w, int h, int rate, QString text) -> QCoro::Task<> {
        const bool succeeded = co_await self->add(w, h, rate, std::move(text));
        emit self->addFinished(id, succeeded);
    }(this, request, width, height, refreshRate, name));
    return request;
}

QCoro::Task<bool> VirtualDisplayModel::add(int width, int height, int refreshRate, QString name) {
    std::exception_ptr failure;
    std::optional<DialogController> overlay;
    try {
        if (width <= 0 || height <= 0 || refreshRate <= 0) throw AppException("Invalid display size or rate");
        const QString displayName = name.isEmpty() ? uniqueName(kVirtualDesktopBaseName) : name;
        nuvik_native::VirtualDisplayConfig config{
            static_cast<std::uint32_t>(width),       static_cast<std::uint32_t>(height),
            kVirtualDisplayDriverParameter,          kVirtualDisplayDriverFlag,
            static_cast<std::uint32_t>(refreshRate), displayName.toStdString()};
        if (AppRouter::instance().context()) overlay = UI::instance().showProgressIndicator();
        co_await service<VirtualDisplayService>().addVirtualDisplay(std::move(config));
    } catch (...) {
        failure = std::current_exception();
    }
    if (overlay) overlay->close();
    if (!failure) co_return true;
    logError(failure);
    UI::instance().presentError("Failed to add desktop, please try again: " + errorText(failure));
    co_return false;
}

}  // namespace nvx
