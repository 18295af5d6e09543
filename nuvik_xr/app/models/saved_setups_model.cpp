#include "models/saved_setups_model.hpp"

#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include "foundation/errors.hpp"

namespace nvx {

using namespace nuvik_native;

QString savedSetupTitle(const SavedSetup& setup) {
    return QString::fromStdString(setup.first) + " (" + QString::number(setup.second.size()) + " monitors)";
}

QString savedSetupSubtitle(const SavedSetup& setup) {
    QStringList lines;
    for (const auto& window : setup.second)
        lines << QString("- %1 - %2x%3").arg(window.id).arg(window.width).arg(window.height);
    return lines.join('\n');
}

std::optional<SavedSetup> savedSetupFromVariant(const QVariant& value) {
    const QVariantMap map = value.toMap();
    if (map.isEmpty() || !map.contains("name")) return std::nullopt;
    const QVariant windows = map.value("windows");
    if (!windows.canConvert<std::vector<RenderingWindow>>()) return std::nullopt;
    return SavedSetup{map.value("name").toString().toStdString(),
                      windows.value<std::vector<RenderingWindow>>()};
}

SavedSetupsModel::SavedSetupsModel(QObject* parent) : QObject(parent) {}

QVariantList SavedSetupsModel::setupsList() const {
    QVariantList list;
    for (const auto& setup : setups_)
        list << QVariantMap{{"name", QString::fromStdString(setup.first)},
                            {"title", savedSetupTitle(setup)},
                            {"subtitle", savedSetupSubtitle(setup)},
                            {"count", static_cast<int>(setup.second.size())},
                            {"windows", QVariant::fromValue(setup.second)}};
    return list;
}

void SavedSetupsModel::refresh() {
    detach(refreshAsync());
}
void SavedSetupsModel::remove(const QString& name) {
    detach(removeAsync(name.toStdString()));
}

QCoro::Task<> SavedSetupsModel::refreshAsync() {
    QPointer<SavedSetupsModel> self(this);
    const std::uint64_t mine = ++generation_;
    if (!manager_) {
        // One load for the screen, however many refreshes wait for it.
        if (!loading_) loading_ = ArSpaceDisplaySetupManager::load();
        auto loading = *loading_;
        auto manager = co_await loading;
        if (!self) co_return;
        if (!manager_) {
            manager_ = std::move(manager);
            emit loadedChanged();
        }
    }
    const auto manager = *manager_;
    const auto all = co_await manager.getAllSetups();
    std::vector<SavedSetup> setups;
    for (const auto& [name, states] : all) {
        auto windows = co_await manager.getRenderingWindows(name);
        setups.emplace_back(name, std::move(windows));
    }
    // A later refresh has begun meanwhile: its list is the newer one.
    if (!self || mine != generation_) co_return;
    setups_ = std::move(setups);
    emit setupsChanged();
}

QCoro::Task<> SavedSetupsModel::removeAsync(std::string name) {
    QPointer<SavedSetupsModel> self(this);
    if (!manager_) co_return;
    const auto manager = *manager_;
    co_await manager.removeSetup(name);
    if (!self) co_return;
    co_await refreshAsync();
}

}  // namespace nvx
