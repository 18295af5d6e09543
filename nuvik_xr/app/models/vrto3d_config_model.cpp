#include "models/vrto3d_config_model.hpp"

#include <QLocale>

#include <cmath>

#include "foundation/errors.hpp"
#include "foundation/logger.hpp"
#include "foundation/service_registry.hpp"
#include "foundation/ui.hpp"
#include "gamemode/key_names.hpp"
#include "jsonio/numbers.hpp"
#include "models/handler_config_model.hpp"
#include "services/file_service.hpp"

namespace nvx {

namespace {

std::optional<std::int64_t> parseInteger(const QString& text) {
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

// Text that is no number, or one too large to be finite, gives no value: the file keeps its own.
std::optional<double> parseReal(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::string> nameOrNone(const QString& value) {
    if (value.isEmpty()) return std::nullopt;
    return value.toStdString();
}

QString shown(const std::optional<std::string>& name) {
    return name ? QString::fromStdString(*name) : QString();
}

QVariantList options(const std::vector<std::string>& names, bool capitalize) {
    QVariantList list{QVariantMap{{"value", QString()}, {"text", QStringLiteral("None")}}};
    for (const auto& name : names) {
        const QString value = QString::fromStdString(name);
        list.append(
            QVariantMap{{"value", value},
                        {"text", capitalize ? Vrto3dConfigModel::capitalized(value)
                                            : QString::fromStdString(KeyMappings::getDisplayName(name))}});
    }
    return list;
}

}  // namespace

namespace {
// A view made where start-up has not run (a tool, a test of another screen) still works on the
// driver's usual folder instead of failing in the middle of building the screen.
Vrto3dJsonManager& registeredManager() {
    if (ServiceRegistry::instance().has<Vrto3dJsonManager>()) return service<Vrto3dJsonManager>();
    static Vrto3dJsonManager fallback(Vrto3dJsonManager::getVrto3dFolderPath());
    return fallback;
}
}  // namespace

// --- the user-setting rows

int Vrto3dUserSettings::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QHash<int, QByteArray> Vrto3dUserSettings::roleNames() const {
    return {{LoadKey, "loadKey"}, {StoreKey, "storeKey"},       {KeyType, "keyType"},
            {Depth, "depth"},     {Convergence, "convergence"}, {Expanded, "expanded"},
            {Title, "title"},     {Subtitle, "subtitle"}};
}

QVariant Vrto3dUserSettings::value(std::size_t row, int role) const {
    const Row& entry = rows_[row];
    switch (role) {
        case LoadKey: return shown(entry.loadKey);
        case StoreKey: return shown(entry.storeKey);
        case KeyType: return shown(entry.keyType);
        case Depth: return entry.depth;
        case Convergence: return entry.convergence;
        case Expanded: return entry.expanded;
        case Title: return "User Setting " + QString::number(row + 1);
        case Subtitle:
            return Vrto3dConfigModel::subtitle(
                {entry.loadKey, entry.storeKey, entry.keyType, std::nullopt, std::nullopt});
        default: return {};
    }
}

QVariant Vrto3dUserSettings::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= rows_.size())
        return {};
    return value(static_cast<std::size_t>(index.row()), role);
}

QVariantList Vrto3dUserSettings::list() const {
    QVariantList list;
    const auto names = roleNames();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        QVariantMap map;
        for (auto it = names.begin(); it != names.end(); ++it)
            map[QString::fromLatin1(it.value())] = value(i, it.key());
        list.append(map);
    }
    return list;
}

void Vrto3dUserSettings::reset(std::vector<Row> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void Vrto3dUserSettings::append() {
    const int at = static_cast<int>(rows_.size());
    beginInsertRows({}, at, at);
    rows_.push_back({});
    endInsertRows();
}

bool Vrto3dUserSettings::remove(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= rows_.size()) return false;
    beginRemoveRows({}, index, index);
    rows_.erase(rows_.begin() + index);
    endRemoveRows();
    // The cards after it are numbered anew.
    if (static_cast<std::size_t>(index) < rows_.size())
        emit dataChanged(this->index(index), this->index(static_cast<int>(rows_.size()) - 1), {Title});
    return true;
}

bool Vrto3dUserSettings::set(int index, const QString& field, const QVariant& value) {
    if (index < 0 || static_cast<std::size_t>(index) >= rows_.size()) return false;
    Row& row = rows_[static_cast<std::size_t>(index)];
    QList<int> roles;
    auto name = [&](std::optional<std::string>& slot, int role) {
        auto next = nameOrNone(value.toString());
        if (slot == next) return;
        slot = std::move(next);
        roles = {role, Subtitle};
    };
    auto text = [&](QString& slot, int role) {
        if (slot == value.toString()) return;
        slot = value.toString();
        roles = {role};
    };
    if (field == "loadKey")
        name(row.loadKey, LoadKey);
    else if (field == "storeKey")
        name(row.storeKey, StoreKey);
    else if (field == "keyType")
        name(row.keyType, KeyType);
    else if (field == "depth")
        text(row.depth, Depth);
    else if (field == "convergence")
        text(row.convergence, Convergence);
    else if (field == "expanded" && row.expanded != value.toBool()) {
        row.expanded = value.toBool();
        roles = {Expanded};
    }
    if (roles.isEmpty()) return false;
    emit dataChanged(this->index(index), this->index(index), roles);
    return true;
}

// --- the screen's state

Vrto3dConfigModel::Vrto3dConfigModel(QObject* parent) : Vrto3dConfigModel(registeredManager(), parent) {}

Vrto3dConfigModel::Vrto3dConfigModel(Vrto3dJsonManager& manager, QObject* parent)
    : QObject(parent), manager_(&manager) {
    for (const char* key : kIntegerFields) fields_[key] = QString();
    for (const char* key : kRealFields) fields_[key] = QString();
    for (const char* key : kSwitches) switches_[key] = false;
    switches_["auto_focus"] = true;
    switches_["use_open_track"] = true;
    for (const char* key : {"pose_reset_key", "ctrl_toggle_key", "ctrl_toggle_type"}) keys_[key] = QString();
}

QVariantList Vrto3dConfigModel::keyOptions() {
    return options(KeyMappings::getAllAvailableKeys(), false);
}

QVariantList Vrto3dConfigModel::typeOptions() {
    return options(KeyBindTypeMappings::getAvailableKeyBindTypes(), true);
}

QString Vrto3dConfigModel::configDocsUrl() {
    return QStringLiteral(NV_VRTO3D_DOCS_URL) + "#configuration";
}
QString Vrto3dConfigModel::driverDocsUrl() {
    return QStringLiteral(NV_DOCS_URL) + "/docs/features/steamvr";
}

QString Vrto3dConfigModel::folder() const {
    return manager_->folder();
}

QString Vrto3dConfigModel::keepInteger(const QString& text) {
    QString kept;
    for (QChar c : text)
        if (c >= '0' && c <= '9') kept.append(c);
    return kept;
}

QString Vrto3dConfigModel::keepReal(const QString& text) {
    // The leading part that reads as digits, at most one point, digits.
    qsizetype end = 0;
    bool point = false;
    for (; end < text.size(); ++end) {
        const QChar c = text[end];
        if (c >= '0' && c <= '9') continue;
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        break;
    }
    return text.left(end);
}

QString Vrto3dConfigModel::capitalized(const QString& text) {
    if (text.isEmpty()) return text;
    return text.left(1).toUpper() + text.mid(1);
}

QString Vrto3dConfigModel::realText(double value) {
    return QString::fromStdString(jsonio::json_number(value));
}

QString Vrto3dConfigModel::subtitle(const Vrto3dUserSetting& setting) {
    QStringList parts;
    if (setting.user_load_key)
        parts << "Load: " + QString::fromStdString(KeyMappings::getDisplayName(*setting.user_load_key));
    if (setting.user_store_key)
        parts << "Store: " + QString::fromStdString(KeyMappings::getDisplayName(*setting.user_store_key));
    if (setting.user_key_type)
        parts << "Type: " + capitalized(QString::fromStdString(*setting.user_key_type));
    return parts.isEmpty() ? QStringLiteral("No configuration") : parts.join(" \u2022 ");
}

Vrto3dConfig Vrto3dConfigModel::configFromFields() const {
    Vrto3dConfig c;
    auto integer = [this](const char* key) { return parseInteger(fields_.value(key).toString()); };
    auto real = [this](const char* key) { return parseReal(fields_.value(key).toString()); };
    auto on = [this](const char* key) { return std::optional<bool>(switches_.value(key).toBool()); };
    auto name = [this](const char* key) { return nameOrNone(keys_.value(key).toString()); };
    c.window_width = integer("window_width");
    c.window_height = integer("window_height");
    c.render_width = integer("render_width");
    c.render_height = integer("render_height");
    c.hmd_height = real("hmd_height");
    c.hmd_x = real("hmd_x");
    c.hmd_y = real("hmd_y");
    c.hmd_yaw = real("hmd_yaw");
    c.aspect_ratio = real("aspect_ratio");
    c.fov = real("fov");
    c.depth = real("depth");
    c.convergence = real("convergence");
    c.async_enable = on("async_enable");
    c.disable_hotkeys = on("disable_hotkeys");
    c.tab_enable = on("tab_enable");
    c.framepack_offset = 0;
    c.reverse_enable = on("reverse_enable");
    c.vd_fsbs_hack = on("vd_fsbs_hack");
    c.dash_enable = on("dash_enable");
    c.auto_focus = on("auto_focus");
    c.display_latency = real("display_latency");
    c.display_frequency = real("display_frequency");
    c.pitch_enable = on("pitch_enable");
    c.yaw_enable = on("yaw_enable");
    c.use_open_track = on("use_open_track");
    c.open_track_port = port_;
    c.pose_reset_key = name("pose_reset_key");
    c.ctrl_toggle_key = name("ctrl_toggle_key");
    c.ctrl_toggle_type = name("ctrl_toggle_type");
    c.pitch_radius = real("pitch_radius");
    c.ctrl_deadzone = real("ctrl_deadzone");
    c.ctrl_sensitivity = real("ctrl_sensitivity");
    for (const Row& row : rows_.rows())
        c.user_settings.push_back(
            {row.loadKey, row.storeKey, row.keyType, parseReal(row.depth), parseReal(row.convergence)});
    return c;
}

void Vrto3dConfigModel::populateFields(const Vrto3dConfig& c) {
    auto integer = [](const std::optional<std::int64_t>& v) { return v ? QString::number(*v) : QString(); };
    auto real = [](const std::optional<double>& v) { return v ? realText(*v) : QString(); };
    fields_ = QVariantMap{{"window_width", integer(c.window_width)},
                          {"window_height", integer(c.window_height)},
                          {"render_width", integer(c.render_width)},
                          {"render_height", integer(c.render_height)},
                          {"hmd_height", real(c.hmd_height)},
                          {"hmd_x", real(c.hmd_x)},
                          {"hmd_y", real(c.hmd_y)},
                          {"hmd_yaw", real(c.hmd_yaw)},
                          {"aspect_ratio", real(c.aspect_ratio)},
                          {"fov", real(c.fov)},
                          {"depth", real(c.depth)},
                          {"convergence", real(c.convergence)},
                          {"display_latency", real(c.display_latency)},
                          {"display_frequency", real(c.display_frequency)},
                          {"pitch_radius", real(c.pitch_radius)},
                          {"ctrl_deadzone", real(c.ctrl_deadzone)},
                          {"ctrl_sensitivity", real(c.ctrl_sensitivity)}};
    auto on = [](const std::optional<bool>& v, bool otherwise) { return v.value_or(otherwise); };
    switches_ = QVariantMap{
        {"async_enable", on(c.async_enable, false)}, {"disable_hotkeys", on(c.disable_hotkeys, false)},
        {"tab_enable", on(c.tab_enable, false)},     {"reverse_enable", on(c.reverse_enable, false)},
        {"vd_fsbs_hack", on(c.vd_fsbs_hack, false)}, {"dash_enable", on(c.dash_enable, false)},
        {"auto_focus", on(c.auto_focus, true)},      {"use_open_track", on(c.use_open_track, true)},
        {"pitch_enable", on(c.pitch_enable, false)}, {"yaw_enable", on(c.yaw_enable, false)}};
    keys_ = QVariantMap{{"pose_reset_key", shown(c.pose_reset_key)},
                        {"ctrl_toggle_key", shown(c.ctrl_toggle_key)},
                        {"ctrl_toggle_type", shown(c.ctrl_toggle_type)}};
    port_ = c.open_track_port;
    std::vector<Row> rows;
    for (const auto& s : c.user_settings)
        rows.push_back({s.user_load_key, s.user_store_key, s.user_key_type, real(s.user_depth),
                        real(s.user_convergence), false});
    rows_.reset(std::move(rows));
    loading_ = false;
    emit fieldsChanged();
    emit switchesChanged();
    emit keysChanged();
    emit portChanged();
    emit rowsChanged();
    emit loadingChanged();
}

void Vrto3dConfigModel::setLoading(bool on) {
    if (loading_ == on) return;
    loading_ = on;
    emit loadingChanged();
}

void Vrto3dConfigModel::load() {
    detach(loadConfig());
}
void Vrto3dConfigModel::save() {
    detach(saveConfig());
}

QCoro::Task<> Vrto3dConfigModel::loadConfig() {
    QPointer<Vrto3dConfigModel> self(this);
    Vrto3dJsonManager* manager = manager_;
    setLoading(true);
    std::optional<Vrto3dConfig> loaded;
    QString failure;
    try {
        loaded = co_await manager->loadCompleteConfigFromJson();
    } catch (const std::exception& error) {
        failure = QString::fromStdString(error.what());
    }
    if (!self) co_return;
    if (!loaded) {
        UI::instance().presentError("Failed to load config: " + failure);
        setLoading(false);
        emit loadFinished(false);
        co_return;
    }
    // The file could not be read: the screen shows the defaults, and says why, since the next
    // save replaces the file (after keeping it aside).
    if (manager->lastReadProblem())
        UI::instance().presentWarning(*manager->lastReadProblem() + ". Saving keeps it as " +
                                      Vrto3dJsonManager::kBadFileName + " and writes a new file.");
    populateFields(*loaded);
    emit loadFinished(true);
}

QCoro::Task<> Vrto3dConfigModel::saveConfig() {
    QPointer<Vrto3dConfigModel> self(this);
    Vrto3dJsonManager* manager = manager_;
    QString failure;
    bool ok = true;
    try {
        co_await manager->saveParamsToJson(configFromFields());
    } catch (const std::exception& error) {
        ok = false;
        failure = QString::fromStdString(error.what());
    }
    if (!self) co_return;
    if (ok)
        UI::instance().presentSuccess("Configuration saved successfully");
    else
        UI::instance().presentError("Failed to save config: " + failure);
    emit saveFinished(ok);
}

void Vrto3dConfigModel::resetToDefaults() {
    QPointer<Vrto3dConfigModel> self(this);
    UI::DialogAction confirm = [self](DialogController dialog) {
        dialog.close();
        if (self) detach(self->resetConfig());
    };
    detach(UI::instance().kDialog(
        "Are you sure you want to reset all settings to default values? This action cannot be undone.",
        "Reset Configuration", confirm, "Cancel", "Reset", {}, UI::Confirm::destructive));
}

QCoro::Task<> Vrto3dConfigModel::resetConfig() {
    QPointer<Vrto3dConfigModel> self(this);
    Vrto3dJsonManager* manager = manager_;
    setLoading(true);
    QString failure;
    bool ok = true;
    try {
        co_await manager->resetToDefaults();
    } catch (const std::exception& error) {
        ok = false;
        failure = QString::fromStdString(error.what());
    }
    if (!self) co_return;
    if (!ok) {
        UI::instance().presentError("Failed to reset config: " + failure);
        setLoading(false);
        emit resetFinished(false);
        co_return;
    }
    co_await loadConfig();
    if (!self) co_return;
    UI::instance().presentSuccess("Configuration reset to defaults");
    emit resetFinished(true);
}

void Vrto3dConfigModel::openFolder() {
    if (!ServiceRegistry::instance().has<FileService>()) return;
    detach(guarded(service<FileService>().openFolder(manager_->folder())));
}

void Vrto3dConfigModel::networkSettingsSaved(const QVariantMap& config) {
    NetworkProtocolConfig settings;
    try {
        settings = networkConfigFromVariant(config);
    } catch (const std::exception& error) {
        // The editor validates before it saves: this is no input of the user's.
        logError(std::string("SteamVR settings not taken: ") + error.what());
        return;
    }
    emit steamVRConfigChanged(config);
    if (port_ != settings.port) {
        port_ = settings.port;
        emit portChanged();
    }
    save();
}

void Vrto3dConfigModel::setField(const QString& key, const QString& text) {
    if (!fields_.contains(key) || fields_.value(key).toString() == text) return;
    fields_[key] = text;
    emit fieldsChanged();
}

void Vrto3dConfigModel::setSwitch(const QString& key, bool on) {
    if (!switches_.contains(key) || switches_.value(key).toBool() == on) return;
    switches_[key] = on;
    emit switchesChanged();
}

void Vrto3dConfigModel::setKey(const QString& key, const QString& value) {
    if (!keys_.contains(key) || keys_.value(key).toString() == value) return;
    keys_[key] = value;
    emit keysChanged();
}

void Vrto3dConfigModel::addUserSetting() {
    rows_.append();
    emit rowsChanged();
}

void Vrto3dConfigModel::removeUserSetting(int index) {
    if (rows_.remove(index)) emit rowsChanged();
}

void Vrto3dConfigModel::setRowValue(int index, const QString& field, const QVariant& value) {
    if (rows_.set(index, field, value)) emit rowsChanged();
}

}  // namespace nvx
