#pragma once
// Typed access to the preferences. One JSON file backs two views: the cached store of this
// service (loaded whole at opening, read from memory, written back in the background) and the
// plain store that a few services use directly for keys of their own.
#include <QSettings>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "data/display_fixed_setup_type.hpp"
#include "nuvik_native/records.hpp"

namespace nvx {

// $XDG_CONFIG_HOME/nuvik_xr/preferences.json (or the platform's config folder).
QString preferencesFilePath();

// The plain view of the same store, for the keys that their owners read and write directly.
std::unique_ptr<QSettings> openPlainStore();

class StorageService {
  public:
    // Opens the cached store; a second call fails.
    QCoro::Task<> init();
    // The same, on a given file (tests).
    void open(const QString& file);
    // Writes what is pending now (tests, and before the process ends).
    void flush();

    bool isFirstTime() const { return boolean("isFirstTime", true); }
    void setIsFirstTime(bool value) { set("isFirstTime", value); }
    bool isAdvancedSetup() const { return boolean("isAdvancedSetup", true); }
    void setIsAdvancedSetup(bool value) { set("isAdvancedSetup", value); }
    DisplayFixedSetupType selectedLayout() const;
    void setSelectedLayout(DisplayFixedSetupType layout) {
        set("selectedLayout", QString(name(layout).data()));
    }
    // The composite key of the picked resolution row.
    std::optional<std::string> lastSelectedResolution() const;
    void setLastSelectedResolution(const std::optional<std::string>& key);
    bool useVulkanBackendOnWindows() const { return boolean("useVulkanBackendOnWindows", false); }
    void setUseVulkanBackendOnWindows(bool value) { set("useVulkanBackendOnWindows", value); }
    bool useLowPowerGpu() const { return boolean("useLowPowerGpu", false); }
    void setUseLowPowerGpu(bool value) { set("useLowPowerGpu", value); }
    bool shouldUseRemoteDevice() const { return boolean("shouldUseRemoteDevice", false); }
    void setShouldUseRemoteDevice(bool value) { set("shouldUseRemoteDevice", value); }
    std::optional<std::int64_t> rendererProcessId() const { return integer("rendererProcessId"); }
    void setRendererProcessId(std::optional<std::int64_t> id) { setOptional("rendererProcessId", id); }
    // Items that do not read discard the whole stored list.
    std::vector<nuvik_native::ImmersiveAsset> immersiveAssets();
    void setImmersiveAssets(const std::vector<nuvik_native::ImmersiveAsset>& assets);
    bool isSteamVRConfigChecked() const { return boolean("isSteamVRConfigChecked", false); }
    void setIsSteamVRConfigChecked() { set("isSteamVRConfigChecked", true); }
    std::optional<std::int64_t> getSelectedDisplayId(std::int64_t productId) const;
    void setSelectedDisplayId(std::int64_t productId, std::optional<std::int64_t> id);
    bool canShowTooltip(const QString& key) const { return boolean("tooltip." + key, true); }
    void setCanShowTooltip(const QString& key) { set("tooltip." + key, false); }
    bool canShowInfoDialog(const QString& key) const { return boolean("info_dialog." + key, true); }
    void setShowInfoDialog(const QString& key) { set("info_dialog." + key, false); }
    bool isLogged(const QString& name) const { return boolean("logged_" + name, false); }
    void setLogged(const QString& name) { set("logged_" + name, true); }

    QSettings& store();

  private:
    // A stored value of another kind is an error for its reader.
    bool boolean(const QString& key, bool absent) const;
    std::optional<std::int64_t> integer(const QString& key) const;
    std::optional<QString> text(const QString& key) const;
    void set(const QString& key, const QVariant& value);
    void setOptional(const QString& key, std::optional<std::int64_t> value);

    std::unique_ptr<QSettings> storage_;
};

}  // namespace nvx
