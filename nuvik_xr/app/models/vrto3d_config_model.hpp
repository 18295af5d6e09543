#pragma once
// The state behind the "SteamVR Configuration" screen: the fields as texts, the switches, the
// key choices and the user-setting rows, and the load, save and reset of the driver's file.
// One per open screen; work still running when the screen goes finishes its file work only.
#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

#include <qcoro/qcorotask.h>

#include "gamemode/vrto3d_json_manager.hpp"

namespace nvx {

// The user-setting rows as the screen's cards show them. A change to a row tells that row's card
// only (and the cards after it when their numbers move), so a card stays while its dropdown or
// field is handling the user's input; only added and removed rows make or drop a card.
class Vrto3dUserSettings : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role {
        LoadKey = Qt::UserRole + 1,
        StoreKey,
        KeyType,
        Depth,
        Convergence,
        Expanded,
        Title,
        Subtitle
    };
    struct Row {
        std::optional<std::string> loadKey, storeKey, keyType;
        QString depth, convergence;
        bool expanded = false;
    };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<Row>& rows() const { return rows_; }
    // Each row as a map of the role names.
    QVariantList list() const;
    void reset(std::vector<Row> rows);
    void append();
    // False for an index outside the list.
    bool remove(int index);
    // field: loadKey, storeKey, keyType ("" for none), depth, convergence (texts), expanded.
    // False when nothing changed.
    bool set(int index, const QString& field, const QVariant& value);

  private:
    QVariant value(std::size_t row, int role) const;
    std::vector<Row> rows_;
};

class Vrto3dConfigModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // Key name -> text of the seventeen number fields.
    Q_PROPERTY(QVariantMap fields READ fields NOTIFY fieldsChanged)
    // Key name -> bool of the ten switches.
    Q_PROPERTY(QVariantMap switches READ switches NOTIFY switchesChanged)
    // pose_reset_key, ctrl_toggle_key, ctrl_toggle_type -> the name, "" for none.
    Q_PROPERTY(QVariantMap keys READ keys NOTIFY keysChanged)
    Q_PROPERTY(int port READ port NOTIFY portChanged)
    // Each {loadKey, storeKey, keyType, depth, convergence, title, subtitle, expanded}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    // The same rows as a list model, for the cards: they are changed in place.
    Q_PROPERTY(QAbstractItemModel* userSettings READ userSettings CONSTANT)
    // {value, text}: "None" first, then every key name by its display name.
    Q_PROPERTY(QVariantList keyOptions READ keyOptions CONSTANT)
    Q_PROPERTY(QVariantList typeOptions READ typeOptions CONSTANT)
    Q_PROPERTY(QString folder READ folder CONSTANT)
    // The VRto3D project's configuration notes and our own page of the SteamVR feature.
    Q_PROPERTY(QString configDocsUrl READ configDocsUrl CONSTANT)
    Q_PROPERTY(QString driverDocsUrl READ driverDocsUrl CONSTANT)

  public:
    static constexpr const char* kIntegerFields[] = {"window_width", "window_height", "render_width",
                                                     "render_height"};
    static constexpr const char* kRealFields[] = {
        "hmd_height",   "hmd_x",         "hmd_y",           "hmd_yaw",         "aspect_ratio",
        "fov",          "depth",         "convergence",     "display_latency", "display_frequency",
        "pitch_radius", "ctrl_deadzone", "ctrl_sensitivity"};
    static constexpr const char* kSwitches[] = {
        "async_enable", "disable_hotkeys", "tab_enable",     "reverse_enable", "vd_fsbs_hack",
        "dash_enable",  "auto_focus",      "use_open_track", "pitch_enable",   "yaw_enable"};

    // The manager of the service registry, or the one given (tests).
    explicit Vrto3dConfigModel(QObject* parent = nullptr);
    Vrto3dConfigModel(Vrto3dJsonManager& manager, QObject* parent = nullptr);

    bool loading() const { return loading_; }
    QVariantMap fields() const { return fields_; }
    QVariantMap switches() const { return switches_; }
    QVariantMap keys() const { return keys_; }
    int port() const { return static_cast<int>(port_); }
    QVariantList rows() const { return rows_.list(); }
    QAbstractItemModel* userSettings() { return &rows_; }
    static QVariantList keyOptions();
    static QVariantList typeOptions();
    QString folder() const;
    static QString configDocsUrl();
    static QString driverDocsUrl();

    // The operations of the screen; each runs on its own, none waits for another.
    Q_INVOKABLE void load();
    Q_INVOKABLE void save();
    // Asks first; only "Reset" resets.
    Q_INVOKABLE void resetToDefaults();
    Q_INVOKABLE void openFolder();
    // The embedded network editor saved: the caller is told, the port taken, the file saved.
    Q_INVOKABLE void networkSettingsSaved(const QVariantMap& config);

    Q_INVOKABLE void setField(const QString& key, const QString& text);
    Q_INVOKABLE void setSwitch(const QString& key, bool on);
    Q_INVOKABLE void setKey(const QString& key, const QString& value);
    Q_INVOKABLE void addUserSetting();
    Q_INVOKABLE void removeUserSetting(int index);
    // field: loadKey, storeKey, keyType ("" for none), depth, convergence (texts), expanded.
    Q_INVOKABLE void setRowValue(int index, const QString& field, const QVariant& value);

    // What a field keeps of typed or pasted text: digits only; digits, one point, digits.
    static QString keepInteger(const QString& text);
    static QString keepReal(const QString& text);
    Q_INVOKABLE QString filterInteger(const QString& text) const { return keepInteger(text); }
    Q_INVOKABLE QString filterReal(const QString& text) const { return keepReal(text); }
    // "Load: NUMPAD1 • Store: NUMPAD4 • Type: Switch", or "No configuration".
    static QString subtitle(const Vrto3dUserSetting& setting);
    static QString capitalized(const QString& text);
    static QString realText(double value);
    // The configuration a save writes, from the screen's state.
    Vrto3dConfig configFromFields() const;

  signals:
    void loadingChanged();
    void fieldsChanged();
    void switchesChanged();
    void keysChanged();
    void portChanged();
    void rowsChanged();
    // For game mode: new SteamVR stream settings ({host, port, ...}).
    void steamVRConfigChanged(const QVariantMap& config);
    // Each operation's end, for whoever waits on it (tests); `ok` false when it failed.
    void loadFinished(bool ok);
    void saveFinished(bool ok);
    void resetFinished(bool ok);

  private:
    using Row = Vrto3dUserSettings::Row;

    QCoro::Task<> loadConfig();
    QCoro::Task<> saveConfig();
    QCoro::Task<> resetConfig();
    void populateFields(const Vrto3dConfig& config);
    void setLoading(bool on);

    Vrto3dJsonManager* manager_;
    bool loading_ = true;
    QVariantMap fields_, switches_, keys_;
    std::int64_t port_ = 4242;
    Vrto3dUserSettings rows_;
};

}  // namespace nvx
