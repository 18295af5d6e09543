#pragma once
// The VRto3D SteamVR driver's default_config.json under Documents/My Games/vrto3d: the app only
// prepares and edits it (the driver reads it when SteamVR starts).
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "gamemode/vrto3d_json.hpp"

namespace nvx {

struct Vrto3dUserSetting {
    std::optional<std::string> user_load_key;
    std::optional<std::string> user_store_key;
    std::optional<std::string> user_key_type;
    std::optional<double> user_depth;
    std::optional<double> user_convergence;

    // The five members in alphabetical order, empty ones as null.
    vrjson::Object toJson() const;
    bool operator==(const Vrto3dUserSetting&) const = default;
};

// The file's image: one field per key; empty fields leave the file's value in place on save.
struct Vrto3dConfig {
    std::optional<std::int64_t> window_width, window_height, render_width, render_height;
    std::optional<double> hmd_height, hmd_x, hmd_y, hmd_yaw;
    std::optional<double> aspect_ratio, fov, depth, convergence;
    std::optional<bool> async_enable, disable_hotkeys, tab_enable;
    std::int64_t framepack_offset = 0;
    std::optional<bool> reverse_enable, vd_fsbs_hack, dash_enable, auto_focus;
    std::optional<double> display_latency, display_frequency;
    std::optional<bool> pitch_enable, yaw_enable, use_open_track;
    std::int64_t open_track_port = 4242;
    std::optional<std::string> pose_reset_key, ctrl_toggle_key, ctrl_toggle_type;
    std::optional<double> pitch_radius, ctrl_deadzone, ctrl_sensitivity;
    std::vector<Vrto3dUserSetting> user_settings;

    // All 33 keys in template order, empty fields as null.
    vrjson::Object toJson() const;
    bool operator==(const Vrto3dConfig&) const = default;
};

class Vrto3dJsonManager {
  public:
    static constexpr const char* kFileName = "default_config.json";
    // An unparsable file is copied here before a save or reset replaces it.
    static constexpr const char* kBadFileName = "default_config.json.bad";

    Vrto3dJsonManager() = default;
    // For tests and tools: a folder other than the Documents one.
    explicit Vrto3dJsonManager(QString folder) : vrto3dFolder_(std::move(folder)) {}

    QCoro::Task<> init();
    static QString getVrto3dFolderPath();
    static QCoro::Task<> createFolderIfNotExist(QString path);

    static vrjson::Object defaultConfig(std::int64_t openTrackPort = 4242);
    // The parsed file, or nothing when it is absent, unreadable or not a JSON object; then
    // lastReadProblem() says why (nothing for an absent file).
    QCoro::Task<std::optional<vrjson::Object>> readJsonFromFile();
    QCoro::Task<> writeJsonToFile(vrjson::Object json);
    // The document's value for the key, else the template's; throws vrjson::TypeError when the
    // value is not of `expected`.
    static vrjson::Value getValue(const std::optional<vrjson::Object>& document, const std::string& key,
                                  vrjson::Type expected);
    QCoro::Task<Vrto3dConfig> loadCompleteConfigFromJson();
    QCoro::Task<> saveParamsToJson(Vrto3dConfig config);
    // Template keys in template order with the map's values where it has them; members the
    // template lacks follow in their own order, so the driver's newer settings survive an edit.
    static vrjson::Object reorderFillJson(const vrjson::Object& json);
    QCoro::Task<> resetToDefaults();
    QCoro::Task<> setDefaultConfigFileIfNotExists(std::int64_t port);

    const QString& folder() const { return vrto3dFolder_; }
    QString filePath() const;
    const std::optional<QString>& lastReadProblem() const { return lastReadProblem_; }

  private:
    void keepBadFile();

    QString vrto3dFolder_;
    std::optional<QString> lastReadProblem_;
};

}  // namespace nvx
