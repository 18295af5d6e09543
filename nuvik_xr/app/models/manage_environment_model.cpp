#include "models/manage_environment_model.hpp"

#include <QDir>
#include <QFileInfo>
#include <QVariantMap>

#include <algorithm>
#include <exception>

#include "foundation/errors.hpp"
#include "foundation/logger.hpp"
#include "foundation/service_registry.hpp"
#include "foundation/ui.hpp"
#include "services/ar_space_service.hpp"
#include "services/file_service.hpp"
#include "services/immersive_files.hpp"

namespace nvx {

using nuvik_native::Async;
using nuvik_native::ImmersiveAsset;

namespace {

ManageEnvironmentModel::PickerFactory& pickerFactory() {
    static ManageEnvironmentModel::PickerFactory factory;
    return factory;
}

// The screen's own dialogs.
class ScreenPicker final : public AssetPicker {
  public:
    explicit ScreenPicker(ManageEnvironmentModel& model) : model_(&model) {}
    QCoro::Task<std::optional<QString>> pickFile(QString extension) override {
        co_return co_await model_->requestPick(false, extension);
    }
    QCoro::Task<std::optional<QString>> pickFolder() override {
        co_return co_await model_->requestPick(true, {});
    }

  private:
    ManageEnvironmentModel* model_;
};

// Awaits the copy of `picked`; a failure is logged and shown as the red notice.
QCoro::Task<bool> added(QCoro::Task<> copy, QString picked) {
    std::exception_ptr failure;
    try {
        co_await std::move(copy);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return true;
    logError("Failed to add " + picked.toStdString() + ": " + errorText(failure).toStdString());
    UI::instance().presentError(errorText(failure));
    co_return false;
}

}  // namespace

ManageEnvironmentModel::ManageEnvironmentModel(QObject* parent) : QObject(parent) {
    auto& registry = ServiceRegistry::instance();
    if (registry.has<ArSpaceService>()) arSpace_ = &registry.get<ArSpaceService>();
    if (registry.has<FileService>()) files_ = &registry.get<FileService>();
    picker_ = pickerFactory() ? pickerFactory()(*this) : std::make_unique<ScreenPicker>(*this);
    if (arSpace_) watch_ = arSpace_->immersiveAssets.subscribe([this](const auto&) { emit assetsChanged(); });
    loadGltfFiles();
}

ManageEnvironmentModel::~ManageEnvironmentModel() {
    *alive_ = false;
    watch_.cancel();
    // Additions waiting on the screen end now, without a name or a path.
    if (pendingPick_) std::exchange(pendingPick_, std::nullopt)->set_value(std::nullopt);
    if (pendingName_) std::exchange(pendingName_, std::nullopt)->set_value(std::nullopt);
}

void ManageEnvironmentModel::setPickerFactory(PickerFactory factory) {
    pickerFactory() = std::move(factory);
}

QString ManageEnvironmentModel::docsUrl() const {
    return QStringLiteral(NV_DOCS_URL) + "/docs/features/immersive-space";
}

QUrl ManageEnvironmentModel::homeFolder() {
    return QUrl::fromLocalFile(QDir::homePath());
}

QString ManageEnvironmentModel::assetsPath() const {
    return files_ ? files_->arSpaceAssetsPath() : QString();
}

QVariantList ManageEnvironmentModel::assets() const {
    QVariantList list;
    const std::vector<ImmersiveAsset> chosen =
        arSpace_ ? arSpace_->immersiveAssets.value() : std::vector<ImmersiveAsset>{};
    for (const auto& asset : available_) {
        // Names are not compared: a model is on when its file is.
        const bool enabled = std::any_of(chosen.begin(), chosen.end(), [&](const ImmersiveAsset& entry) {
            return entry.path == asset.path;
        });
        const QString path = QString::fromStdString(asset.path);
        list << QVariantMap{{"name", QString::fromStdString(asset.name)},
                            {"path", path},
                            {"fileName", QFileInfo(path).fileName()},
                            {"enabled", enabled}};
    }
    return list;
}

void ManageEnvironmentModel::loadGltfFiles() {
    available_ = files_ ? immersive::listModels(files_->arSpaceAssetsPath()) : std::vector<ImmersiveAsset>{};
    emit assetsChanged();
}

void ManageEnvironmentModel::setEnabled(const QString& name, const QString& path, bool enabled) {
    if (!arSpace_) return;
    auto list = arSpace_->immersiveAssets.value();
    const std::string file = path.toStdString();
    if (enabled) {
        if (std::any_of(list.begin(), list.end(), [&](const ImmersiveAsset& a) { return a.path == file; }))
            return;
        list.push_back(ImmersiveAsset{name.toStdString(), file});
    } else {
        std::erase_if(list, [&](const ImmersiveAsset& a) { return a.path == file; });
    }
    arSpace_->immersiveAssets.set(std::move(list));
}

QString ManageEnvironmentModel::nameError(const QString& name) const {
    return immersive::nameError(name, assetsPath()).value_or(QString());
}

void ManageEnvironmentModel::addFile(const QString& extension) {
    detach(handleFileSelection(extension));
}
void ManageEnvironmentModel::addFolder() {
    detach(handleFolderSelection());
}

void ManageEnvironmentModel::manageAssets() {
    if (files_) detach(guarded(files_->openFolder(files_->arSpaceAssetsPath())));
}

Async<std::optional<QString>> ManageEnvironmentModel::requestPick(bool folder, const QString& extension) {
    // One picker at a time: an earlier one that never answered counts as cancelled.
    if (pendingPick_) std::exchange(pendingPick_, std::nullopt)->set_value(std::nullopt);
    Async<std::optional<QString>> answer;
    pendingPick_ = answer;
    if (folder)
        emit folderPickRequested();
    else
        emit filePickRequested(extension);
    return answer;
}

void ManageEnvironmentModel::pickFinished(const QUrl& picked) {
    if (!pendingPick_) return;
    const QString path = picked.isLocalFile() ? picked.toLocalFile() : picked.toString();
    std::exchange(pendingPick_, std::nullopt)->set_value(path.isEmpty() ? std::nullopt : std::optional(path));
}

void ManageEnvironmentModel::pickCancelled() {
    if (pendingPick_) std::exchange(pendingPick_, std::nullopt)->set_value(std::nullopt);
}

void ManageEnvironmentModel::nameChosen(const QString& name) {
    if (pendingName_) std::exchange(pendingName_, std::nullopt)->set_value(name.trimmed());
}

void ManageEnvironmentModel::nameCancelled() {
    if (pendingName_) std::exchange(pendingName_, std::nullopt)->set_value(std::nullopt);
}

QCoro::Task<std::optional<QString>> ManageEnvironmentModel::askForAssetName(QString suggested) {
    if (!*alive_) co_return std::nullopt;
    if (pendingName_) std::exchange(pendingName_, std::nullopt)->set_value(std::nullopt);
    Async<std::optional<QString>> answer;
    pendingName_ = answer;
    emit nameRequested(immersive::sanitizedName(suggested));
    co_return co_await answer;
}

QCoro::Task<> ManageEnvironmentModel::handleFileSelection(QString extension) {
    auto alive = alive_;
    const std::optional<QString> file = co_await picker_->pickFile(extension);
    if (!*alive || !file) co_return;
    if (!QFileInfo(*file).isFile()) {
        UI::instance().presentError("Selected file does not exist");
        co_return;
    }
    const std::optional<QString> name = co_await askForAssetName(QFileInfo(*file).completeBaseName());
    if (!*alive || !name) co_return;
    // The prompt checked it; a name from elsewhere must not reach outside the assets folder.
    if (const auto error = immersive::nameError(*name, assetsPath())) {
        UI::instance().presentError(*error);
        co_return;
    }
    // What a failed addition began is taken back; the user is told why.
    // Named first: GCC 12 mishandles temporaries in an awaited expression.
    auto adding = added(immersive::copyFileToAssets(*file, *name, assetsPath()), *file);
    if (!co_await std::move(adding)) co_return;
    if (*alive) loadGltfFiles();
    UI::instance().presentSuccess("File added successfully");
}

QCoro::Task<> ManageEnvironmentModel::handleFolderSelection() {
    auto alive = alive_;
    const std::optional<QString> folder = co_await picker_->pickFolder();
    if (!*alive || !folder) co_return;
    if (!QFileInfo(*folder).isDir()) {
        UI::instance().presentError("Selected directory does not exist");
        co_return;
    }
    if (const auto error = immersive::validateFolder(*folder)) {
        UI::instance().presentError(*error);
        co_return;
    }
    const std::optional<QString> name =
        co_await askForAssetName(QFileInfo(QDir::cleanPath(*folder)).fileName());
    if (!*alive || !name) co_return;
    if (const auto error = immersive::nameError(*name, assetsPath())) {
        UI::instance().presentError(*error);
        co_return;
    }
    auto adding = added(immersive::copyFolderToAssets(*folder, *name, assetsPath()), *folder);
    if (!co_await std::move(adding)) co_return;
    if (*alive) loadGltfFiles();
    UI::instance().presentSuccess("Folder added successfully");
}

}  // namespace nvx
