#include "models/handler_config_model.hpp"

#include <QRegularExpression>

#include <cmath>
#include <stdexcept>

#include "foundation/logger.hpp"
#include "foundation/service_registry.hpp"
#include "foundation/storage_service.hpp"
#include "gamemode/handler_preferences.hpp"

namespace nvx {

namespace {

// Decimal or exponent notation with blanks around it; ASCII digits only. Texts that would read
// as infinite are not numbers a setting can hold.
std::optional<double> parseReal(const QString& text) {
    static const QRegularExpression kReal(
        QRegularExpression::anchoredPattern(R"([+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?)"));
    QString trimmed = text.trimmed();
    if (!kReal.match(trimmed).hasMatch()) return std::nullopt;
    bool ok = false;
    double value = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<long long> parseInteger(const QString& text) {
    static const QRegularExpression kInteger(QRegularExpression::anchoredPattern(R"([+-]?[0-9]+)"));
    QString trimmed = text.trimmed();
    if (!kInteger.match(trimmed).hasMatch()) return std::nullopt;
    bool ok = false;
    long long value = trimmed.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value;
}

// Errors stop here: none crosses into the views.
template <class F>
bool guarded(F&& action) {
    try {
        action();
        return true;
    } catch (const std::exception& error) {
        logError(error);
        return false;
    }
}

QString message(const std::optional<std::string>& text) {
    return text ? QString::fromStdString(*text) : QString();
}

double finiteMember(const QVariantMap& map, const char* key) {
    QVariant value = map.value(key);
    bool ok = false;
    double number = value.toDouble(&ok);
    if (!value.isValid() || !ok || !std::isfinite(number))
        throw std::runtime_error(std::string("`") + key + "` is not a finite number");
    return number;
}

bool boolMember(const QVariantMap& map, const char* key) {
    QVariant value = map.value(key);
    if (value.typeId() != QMetaType::Bool)
        throw std::runtime_error(std::string("`") + key + "` is not a bool");
    return value.toBool();
}

}  // namespace

std::optional<std::string> validateMouseSensitivity(const QString& text) {
    if (text.isEmpty()) return "Sensitivity is required";
    auto value = parseReal(text);
    if (!value) return "Please enter a valid number";
    if (*value <= 0) return "Sensitivity must be greater than 0";
    if (*value > 10000) return "Sensitivity should not exceed 10000";
    return std::nullopt;
}

std::optional<std::string> validateNetworkSensitivity(const QString& text) {
    if (text.isEmpty()) return "Sensitivity is required";
    if (!parseReal(text)) return "Please enter a valid number";
    return std::nullopt;
}

std::optional<std::string> validateHost(const QString& text) {
    if (text.isEmpty()) return "Host is required";
    static const QRegularExpression kDotted(
        QRegularExpression::anchoredPattern(R"(([0-9]{1,3}\.){3}[0-9]{1,3})"));
    static const QRegularExpression kLocalhost(QRegularExpression::anchoredPattern("localhost"));
    if (kDotted.match(text).hasMatch() || kLocalhost.match(text).hasMatch()) return std::nullopt;
    return "Please enter a valid IP address or \"localhost\"";
}

std::optional<std::string> validatePort(const QString& text) {
    if (text.isEmpty()) return "Port is required";
    auto value = parseInteger(text);
    if (value && *value >= 1 && *value <= 65535) return std::nullopt;
    return "Port must be a number between 1 and 65535";
}

QVariantMap toVariant(const MouseEventHandlerConfig& config) {
    return {{"sensitivity", config.sensitivity}, {"invert", config.invert}};
}

QVariantMap toVariant(const NetworkProtocolConfig& config) {
    return {{"host", QString::fromStdString(config.host)},
            {"port", static_cast<int>(config.port)},
            {"enableYaw", config.enableYaw},
            {"enablePitch", config.enablePitch},
            {"enableRoll", config.enableRoll},
            {"invertYaw", config.invertYaw},
            {"invertPitch", config.invertPitch},
            {"invertRoll", config.invertRoll},
            {"sensitivity", config.sensitivity}};
}

MouseEventHandlerConfig mouseConfigFromVariant(const QVariantMap& map) {
    return {finiteMember(map, "sensitivity"), boolMember(map, "invert")};
}

NetworkProtocolConfig networkConfigFromVariant(const QVariantMap& map) {
    NetworkProtocolConfig config;
    QVariant host = map.value("host");
    if (host.typeId() != QMetaType::QString) throw std::runtime_error("`host` is not a text");
    config.host = host.toString().toStdString();
    double port = finiteMember(map, "port");
    if (port != std::floor(port) || port < 1 || port > 65535)
        throw std::runtime_error("`port` is not between 1 and 65535");
    config.port = static_cast<std::int64_t>(port);
    config.enableYaw = boolMember(map, "enableYaw");
    config.enablePitch = boolMember(map, "enablePitch");
    config.enableRoll = boolMember(map, "enableRoll");
    config.invertYaw = boolMember(map, "invertYaw");
    config.invertPitch = boolMember(map, "invertPitch");
    config.invertRoll = boolMember(map, "invertRoll");
    config.sensitivity = finiteMember(map, "sensitivity");
    return config;
}

QString HandlerConfigModel::validateMouseSensitivity(const QString& text) const {
    return message(nvx::validateMouseSensitivity(text));
}
QString HandlerConfigModel::validateNetworkSensitivity(const QString& text) const {
    return message(nvx::validateNetworkSensitivity(text));
}
QString HandlerConfigModel::validateHost(const QString& text) const {
    return message(nvx::validateHost(text));
}
QString HandlerConfigModel::validatePort(const QString& text) const {
    return message(nvx::validatePort(text));
}
QString HandlerConfigModel::realText(double value) const {
    return QString::fromStdString(nvx::realText(value));
}

QVariantMap HandlerConfigModel::mouseConfigFromFields(const QString& sensitivity, bool invert) const {
    auto value = parseReal(sensitivity);
    if (!value) return {};  // not validated
    return toVariant(MouseEventHandlerConfig{*value, invert});
}

QVariantMap HandlerConfigModel::networkConfigFromFields(const QString& host, const QString& port,
                                                        const QString& sensitivity, bool enableYaw,
                                                        bool enablePitch, bool enableRoll, bool invertYaw,
                                                        bool invertPitch, bool invertRoll) const {
    auto portValue = parseInteger(port);
    auto sensitivityValue = parseReal(sensitivity);
    if (!portValue || !sensitivityValue) return {};  // not validated
    NetworkProtocolConfig config{host.trimmed().toStdString(),
                                 *portValue,
                                 enableYaw,
                                 enablePitch,
                                 enableRoll,
                                 invertYaw,
                                 invertPitch,
                                 invertRoll,
                                 *sensitivityValue};
    return toVariant(config);
}

QVariantMap HandlerConfigModel::defaultMouseConfig() const {
    return toVariant(MouseEventHandlerConfig::defaultConfig());
}
QVariantMap HandlerConfigModel::defaultNetworkConfig() const {
    return toVariant(NetworkProtocolConfig::defaultConfig());
}

QVariantMap HandlerConfigModel::mouseEventHandlerConfig() const {
    QVariantMap result = defaultMouseConfig();
    guarded([&] { result = toVariant(nvx::mouseEventHandlerConfig(service<StorageService>())); });
    return result;
}
bool HandlerConfigModel::setMouseEventHandlerConfig(const QVariantMap& config) const {
    return guarded(
        [&] { nvx::setMouseEventHandlerConfig(service<StorageService>(), mouseConfigFromVariant(config)); });
}
QVariantMap HandlerConfigModel::openTrackConfig() const {
    return toVariant(nvx::openTrackConfig(service<StorageService>()));
}
bool HandlerConfigModel::setOpenTrackConfig(const QVariantMap& config) const {
    return guarded(
        [&] { nvx::setOpenTrackConfig(service<StorageService>(), networkConfigFromVariant(config)); });
}
QVariantMap HandlerConfigModel::steamVRConfig() const {
    return toVariant(nvx::steamVRConfig(service<StorageService>()));
}
bool HandlerConfigModel::setSteamVRConfig(const QVariantMap& config) const {
    return guarded(
        [&] { nvx::setSteamVRConfig(service<StorageService>(), networkConfigFromVariant(config)); });
}

}  // namespace nvx
