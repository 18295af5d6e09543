#include "gamemode/vrto3d_json_manager.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>
#include <stdexcept>
#include <variant>

namespace nvx {

namespace {

using vrjson::Type;
using vrjson::Value;

using IntMember = std::optional<std::int64_t> Vrto3dConfig::*;
using RealMember = std::optional<double> Vrto3dConfig::*;
using BoolMember = std::optional<bool> Vrto3dConfig::*;
using TextMember = std::optional<std::string> Vrto3dConfig::*;
using PlainIntMember = std::int64_t Vrto3dConfig::*;

struct Key {
    const char* name;
    Type type;
    Value fallback;
    std::variant<IntMember, RealMember, BoolMember, TextMember, PlainIntMember> member;
};

// The 32 scalar keys in the order the driver's own template gives them.
const std::vector<Key>& scalarKeys() {
    using C = Vrto3dConfig;
    static const std::vector<Key> keys = {
        {"window_width", Type::Integer, 1920, &C::window_width},
        {"window_height", Type::Integer, 1080, &C::window_height},
        {"render_width", Type::Integer, 1920, &C::render_width},
        {"render_height", Type::Integer, 1080, &C::render_height},
        {"hmd_height", Type::Real, 1.0, &C::hmd_height},
        {"hmd_x", Type::Real, 0.0, &C::hmd_x},
        {"hmd_y", Type::Real, 0.0, &C::hmd_y},
        {"hmd_yaw", Type::Real, 0.0, &C::hmd_yaw},
        {"aspect_ratio", Type::Real, 1.77778, &C::aspect_ratio},
        {"fov", Type::Real, 90.0, &C::fov},
        {"depth", Type::Real, 0.4, &C::depth},
        {"convergence", Type::Real, 4.0, &C::convergence},
        {"async_enable", Type::Bool, false, &C::async_enable},
        {"disable_hotkeys", Type::Bool, false, &C::disable_hotkeys},
        {"tab_enable", Type::Bool, false, &C::tab_enable},
        {"framepack_offset", Type::Integer, 0, &C::framepack_offset},
        {"reverse_enable", Type::Bool, false, &C::reverse_enable},
        {"vd_fsbs_hack", Type::Bool, false, &C::vd_fsbs_hack},
        {"dash_enable", Type::Bool, false, &C::dash_enable},
        {"auto_focus", Type::Bool, true, &C::auto_focus},
        {"display_latency", Type::Real, 0.011, &C::display_latency},
        {"display_frequency", Type::Real, 60.0, &C::display_frequency},
        {"pitch_enable", Type::Bool, false, &C::pitch_enable},
        {"yaw_enable", Type::Bool, false, &C::yaw_enable},
        {"use_open_track", Type::Bool, true, &C::use_open_track},
        {"open_track_port", Type::Integer, 4242, &C::open_track_port},
        {"pose_reset_key", Type::Text, "VK_NUMPAD7", &C::pose_reset_key},
        {"ctrl_toggle_key", Type::Text, "XINPUT_GAMEPAD_RIGHT_THUMB", &C::ctrl_toggle_key},
        {"ctrl_toggle_type", Type::Text, "toggle", &C::ctrl_toggle_type},
        {"pitch_radius", Type::Real, 0.0, &C::pitch_radius},
        {"ctrl_deadzone", Type::Real, 0.05, &C::ctrl_deadzone},
        {"ctrl_sensitivity", Type::Real, 1.0, &C::ctrl_sensitivity},
    };
    return keys;
}

constexpr const char* kUserSettings = "user_settings";

vrjson::Object userSettingTemplate(const char* load, const char* store, const char* type, double depth,
                                   double convergence) {
    vrjson::Object item;
    item.set("user_load_key", load);
    item.set("user_store_key", store);
    item.set("user_key_type", type);
    item.set("user_depth", depth);
    item.set("user_convergence", convergence);
    return item;
}

Value real(std::optional<double> v) {
    if (!v) return nullptr;
    if (!std::isfinite(*v)) throw vrjson::NonFiniteError("A number that is not finite cannot be saved");
    return *v;
}
template <class T>
Value optional(const std::optional<T>& v) {
    return v ? Value(*v) : Value(nullptr);
}

[[noreturn]] void typeError(const std::string& where, Type expected, Type found) {
    throw vrjson::TypeError("`" + where + "` holds " + std::string(vrjson::typeName(found)) + " where " +
                            std::string(vrjson::typeName(expected)) + " is expected");
}

std::optional<std::string> itemText(const vrjson::Object& item, const char* key, std::size_t index) {
    const Value* v = item.find(key);
    if (!v || v->isNull()) return std::nullopt;
    if (v->type() != Type::Text)
        typeError(std::string(kUserSettings) + "[" + std::to_string(index) + "]." + key, Type::Text,
                  v->type());
    return std::get<std::string>(v->data);
}

std::optional<double> itemNumber(const vrjson::Object& item, const char* key, std::size_t index) {
    const Value* v = item.find(key);
    if (!v || v->isNull()) return std::nullopt;
    if (v->type() == Type::Integer) return static_cast<double>(std::get<std::int64_t>(v->data));
    if (v->type() != Type::Real)
        typeError(std::string(kUserSettings) + "[" + std::to_string(index) + "]." + key, Type::Real,
                  v->type());
    return std::get<double>(v->data);
}

void writeWhole(const QString& path, const std::string& text) {
    // Whole file or nothing: the driver or a crash never meets half a configuration.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.commit())
        throw std::runtime_error("Could not write " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
}

}  // namespace

vrjson::Object Vrto3dUserSetting::toJson() const {
    vrjson::Object item;
    item.set("user_convergence", real(user_convergence));
    item.set("user_depth", real(user_depth));
    item.set("user_key_type", optional(user_key_type));
    item.set("user_load_key", optional(user_load_key));
    item.set("user_store_key", optional(user_store_key));
    return item;
}

vrjson::Object Vrto3dConfig::toJson() const {
    vrjson::Object json;
    for (const Key& key : scalarKeys()) {
        Value value = std::visit(
            [this](auto member) -> Value {
                using M = decltype(member);
                if constexpr (std::is_same_v<M, RealMember>)
                    return real(this->*member);
                else if constexpr (std::is_same_v<M, PlainIntMember>)
                    return this->*member;
                else
                    return optional(this->*member);
            },
            key.member);
        json.set(key.name, std::move(value));
    }
    vrjson::Array items;
    for (const auto& setting : user_settings) items.emplace_back(setting.toJson());
    json.set(kUserSettings, std::move(items));
    return json;
}

QCoro::Task<> Vrto3dJsonManager::init() {
    if (vrto3dFolder_.isEmpty()) vrto3dFolder_ = getVrto3dFolderPath();
    co_await createFolderIfNotExist(vrto3dFolder_);
}

QString Vrto3dJsonManager::getVrto3dFolderPath() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) throw std::runtime_error("The Documents folder could not be determined");
    return QDir::toNativeSeparators(documents + "/My Games/vrto3d");
}

QCoro::Task<> Vrto3dJsonManager::createFolderIfNotExist(QString path) {
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the coroutine's own copy (GCC 12)
    const QString folder = path;
    if (QFileInfo(folder).isDir()) co_return;
    if (!QDir().mkpath(folder))
        throw std::runtime_error("Could not create the folder " + folder.toStdString());
}

vrjson::Object Vrto3dJsonManager::defaultConfig(std::int64_t openTrackPort) {
    vrjson::Object json;
    for (const Key& key : scalarKeys()) json.set(key.name, key.fallback);
    json.set("open_track_port", openTrackPort);
    json.set(kUserSettings,
             vrjson::Array{userSettingTemplate("VK_NUMPAD1", "VK_NUMPAD4", "switch", 0.4, 4.0),
                           userSettingTemplate("XINPUT_GAMEPAD_GUIDE", "VK_NUMPAD5", "toggle", 0.1, 4.0),
                           userSettingTemplate("VK_NUMPAD3", "VK_NUMPAD6", "hold", 0.25, 4.0)});
    return json;
}

QString Vrto3dJsonManager::filePath() const {
    return QDir(vrto3dFolder_).filePath(kFileName);
}

QCoro::Task<std::optional<vrjson::Object>> Vrto3dJsonManager::readJsonFromFile() {
    lastReadProblem_.reset();
    QFile file(filePath());
    if (!QFileInfo(file).exists()) co_return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        lastReadProblem_ = "Could not read " + file.fileName() + ": " + file.errorString();
        co_return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    try {
        Value value =
            vrjson::parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        if (value.type() != Type::Map) {
            lastReadProblem_ = file.fileName() + " does not hold a JSON object";
            co_return std::nullopt;
        }
        co_return std::get<vrjson::Object>(std::move(value.data));
    } catch (const vrjson::ParseError& error) {
        lastReadProblem_ = file.fileName() + " is not valid JSON: " + QString::fromStdString(error.what());
        co_return std::nullopt;
    }
}

QCoro::Task<> Vrto3dJsonManager::writeJsonToFile(vrjson::Object json) {
    const std::string text = vrjson::writePretty(Value(std::move(json)));
    writeWhole(filePath(), text);
    co_return;
}

Value Vrto3dJsonManager::getValue(const std::optional<vrjson::Object>& document, const std::string& key,
                                  Type expected) {
    const Value* held = document ? document->find(key) : nullptr;
    Value value;
    if (held) {
        value = *held;
    } else {
        const vrjson::Object defaults = defaultConfig();
        if (const Value* fallback = defaults.find(key)) value = *fallback;
    }
    if (value.type() != expected) typeError(key, expected, value.type());
    return value;
}

QCoro::Task<Vrto3dConfig> Vrto3dJsonManager::loadCompleteConfigFromJson() {
    const std::optional<vrjson::Object> document = co_await readJsonFromFile();
    Vrto3dConfig config;
    if (const Value* settings = document ? document->find(kUserSettings) : nullptr) {
        if (settings->type() != Type::List) typeError(kUserSettings, Type::List, settings->type());
        const auto& items = std::get<vrjson::Array>(settings->data);
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].type() != Type::Map)
                typeError(std::string(kUserSettings) + "[" + std::to_string(i) + "]", Type::Map,
                          items[i].type());
            const auto& item = std::get<vrjson::Object>(items[i].data);
            config.user_settings.push_back(
                {itemText(item, "user_load_key", i), itemText(item, "user_store_key", i),
                 itemText(item, "user_key_type", i), itemNumber(item, "user_depth", i),
                 itemNumber(item, "user_convergence", i)});
        }
    }
    for (const Key& key : scalarKeys()) {
        const Value value = getValue(document, key.name, key.type);
        std::visit(
            [&config, &value](auto member) {
                using M = decltype(member);
                if constexpr (std::is_same_v<M, IntMember> || std::is_same_v<M, PlainIntMember>)
                    config.*member = std::get<std::int64_t>(value.data);
                else if constexpr (std::is_same_v<M, RealMember>)
                    config.*member = std::get<double>(value.data);
                else if constexpr (std::is_same_v<M, BoolMember>)
                    config.*member = std::get<bool>(value.data);
                else
                    config.*member = std::get<std::string>(value.data);
            },
            key.member);
    }
    co_return config;
}

void Vrto3dJsonManager::keepBadFile() {
    // A file we could not read is the user's or the driver's work: it goes aside, not away.
    if (!lastReadProblem_) return;
    const QString bad = QDir(vrto3dFolder_).filePath(kBadFileName);
    QFile::remove(bad);
    if (!QFile::copy(filePath(), bad))
        throw std::runtime_error("Could not keep the unreadable " + filePath().toStdString() + " as " +
                                 bad.toStdString() + "; it was left unchanged");
}

QCoro::Task<> Vrto3dJsonManager::saveParamsToJson(Vrto3dConfig config) {
    const Vrto3dConfig edited = std::move(config);
    // Built before the file is touched: a value that cannot be written stops the save here.
    const vrjson::Object changes = edited.toJson();
    std::optional<vrjson::Object> document = co_await readJsonFromFile();
    vrjson::Object merged = document ? std::move(*document) : vrjson::Object{};
    for (const auto& [key, value] : changes.members())
        if (!value.isNull()) merged.set(key, value);
    keepBadFile();
    co_await writeJsonToFile(reorderFillJson(merged));
}

vrjson::Object Vrto3dJsonManager::reorderFillJson(const vrjson::Object& json) {
    vrjson::Object ordered;
    const vrjson::Object defaults = defaultConfig();
    for (const auto& [key, fallback] : defaults.members()) {
        const Value* held = json.find(key);
        ordered.set(key, held ? *held : fallback);
    }
    // Members the template does not know are the driver's (a newer version's settings, say):
    // they follow in their own order rather than being lost.
    for (const auto& [key, value] : json.members())
        if (!ordered.contains(key)) ordered.set(key, value);
    return ordered;
}

QCoro::Task<> Vrto3dJsonManager::resetToDefaults() {
    co_await readJsonFromFile();
    keepBadFile();
    co_await writeJsonToFile(defaultConfig(4242));
}

QCoro::Task<> Vrto3dJsonManager::setDefaultConfigFileIfNotExists(std::int64_t port) {
    const std::int64_t openTrackPort = port;
    if (QFileInfo::exists(filePath())) co_return;
    co_await writeJsonToFile(defaultConfig(openTrackPort));
}

}  // namespace nvx
