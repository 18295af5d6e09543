#pragma once
// The state of the immersive-environments screen: the models found in the assets folder, which
// of them the renderer loads (the renderer service's list), and the additions. One lives as long
// as its screen; the pickers and the name prompt are the screen's, reached through signals.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "nuvik_native/async.hpp"
#include "nuvik_native/records.hpp"
#include "services/observable.hpp"

namespace nvx {

class ArSpaceService;
class FileService;

// The system's file and folder pickers.
class AssetPicker {
  public:
    virtual ~AssetPicker() = default;
    // The chosen path, or nothing when the user cancels.
    virtual QCoro::Task<std::optional<QString>> pickFile(QString extension) = 0;
    virtual QCoro::Task<std::optional<QString>> pickFolder() = 0;
};

class ManageEnvironmentModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Each {name, path, fileName, enabled}, in list order.
    Q_PROPERTY(QVariantList assets READ assets NOTIFY assetsChanged)
    Q_PROPERTY(QString docsUrl READ docsUrl CONSTANT)
    Q_PROPERTY(QString assetsPath READ assetsPath CONSTANT)
    // Where the pickers open: the user's home folder.
    Q_PROPERTY(QUrl homeFolder READ homeFolder CONSTANT)

  public:
    using PickerFactory = std::function<std::unique_ptr<AssetPicker>(ManageEnvironmentModel&)>;

    explicit ManageEnvironmentModel(QObject* parent = nullptr);
    ~ManageEnvironmentModel() override;

    // For tests: the pickers every model made from now on uses; empty gives the screen's.
    static void setPickerFactory(PickerFactory factory);

    QVariantList assets() const;
    QString docsUrl() const;
    QString assetsPath() const;
    static QUrl homeFolder();
    const std::vector<nuvik_native::ImmersiveAsset>& available() const { return available_; }

    // Rebuilds the list from the disk.
    Q_INVOKABLE void loadGltfFiles();
    // Switches the model at `path` on (appended unless its path is there) or off (every entry
    // of that path goes).
    Q_INVOKABLE void setEnabled(const QString& name, const QString& path, bool enabled);
    // The entries of the "Select Asset Type" dialog.
    Q_INVOKABLE void addFile(const QString& extension);
    Q_INVOKABLE void addFolder();
    Q_INVOKABLE void manageAssets();
    // The name prompt's checks, in order: the message for the field, or "" when it may be used.
    Q_INVOKABLE QString nameError(const QString& name) const;

    // What the screen answers.
    Q_INVOKABLE void pickFinished(const QUrl& picked);
    Q_INVOKABLE void pickCancelled();
    Q_INVOKABLE void nameChosen(const QString& name);
    Q_INVOKABLE void nameCancelled();

    // The add paths, awaitable (the invokables start them).
    QCoro::Task<> handleFileSelection(QString extension);
    QCoro::Task<> handleFolderSelection();
    // The name typed, trimmed, or nothing (cancelled, or the screen went).
    QCoro::Task<std::optional<QString>> askForAssetName(QString suggested);
    // A pick through the screen's dialogs.
    nuvik_native::Async<std::optional<QString>> requestPick(bool folder, const QString& extension);

  signals:
    void assetsChanged();
    // The screen opens its picker; it answers with `pickFinished` or `pickCancelled`.
    void filePickRequested(const QString& extension);
    void folderPickRequested();
    // The screen opens the name prompt with this text; it answers with `nameChosen` or
    // `nameCancelled`.
    void nameRequested(const QString& suggested);

  private:
    std::unique_ptr<AssetPicker> picker_;
    ArSpaceService* arSpace_ = nullptr;
    FileService* files_ = nullptr;
    std::vector<nuvik_native::ImmersiveAsset> available_;
    std::optional<nuvik_native::Async<std::optional<QString>>> pendingPick_;
    std::optional<nuvik_native::Async<std::optional<QString>>> pendingName_;
    Subscription watch_;
    // False once the screen has gone: running additions stop at their next step.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nvx
