#pragma once
// The handler settings as the dialogs see them: the editors' validators, records as plain maps,
// and the three stored records. Maps: mouse {sensitivity, invert}; network {host, port,
// enableYaw, enablePitch, enableRoll, invertYaw, invertPitch, invertRoll, sensitivity}.
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <string>

#include "gamemode/mouse_event_handler_config.hpp"
#include "gamemode/network_protocol_config.hpp"

namespace nvx {

// Each takes the field's text as typed and gives the message to show, or none when valid.
std::optional<std::string> validateMouseSensitivity(const QString& text);
std::optional<std::string> validateNetworkSensitivity(const QString& text);
std::optional<std::string> validateHost(const QString& text);
std::optional<std::string> validatePort(const QString& text);

QVariantMap toVariant(const MouseEventHandlerConfig& config);
QVariantMap toVariant(const NetworkProtocolConfig& config);
// Throws std::runtime_error for a map that misses a member, holds another kind, or a number
// that is not finite or out of range.
MouseEventHandlerConfig mouseConfigFromVariant(const QVariantMap& map);
NetworkProtocolConfig networkConfigFromVariant(const QVariantMap& map);

class HandlerConfigModel : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

    // "" when valid, else the message.
    Q_INVOKABLE QString validateMouseSensitivity(const QString& text) const;
    Q_INVOKABLE QString validateNetworkSensitivity(const QString& text) const;
    Q_INVOKABLE QString validateHost(const QString& text) const;
    Q_INVOKABLE QString validatePort(const QString& text) const;
    // 2000.0, 2.0, 0.25
    Q_INVOKABLE QString realText(double value) const;

    // The records built from validated fields (texts trimmed, then parsed); an empty map for
    // fields that do not validate.
    Q_INVOKABLE QVariantMap mouseConfigFromFields(const QString& sensitivity, bool invert) const;
    Q_INVOKABLE QVariantMap networkConfigFromFields(const QString& host, const QString& port,
                                                    const QString& sensitivity, bool enableYaw,
                                                    bool enablePitch, bool enableRoll, bool invertYaw,
                                                    bool invertPitch, bool invertRoll) const;
    Q_INVOKABLE QVariantMap defaultMouseConfig() const;
    Q_INVOKABLE QVariantMap defaultNetworkConfig() const;

    // The stored records (the preferences service must be registered). A setter given a map
    // that is no such record logs it, stores nothing and answers false; a mouse record that
    // cannot be read at all is logged and shown as the default.
    Q_INVOKABLE QVariantMap mouseEventHandlerConfig() const;
    Q_INVOKABLE bool setMouseEventHandlerConfig(const QVariantMap& config) const;
    Q_INVOKABLE QVariantMap openTrackConfig() const;
    Q_INVOKABLE bool setOpenTrackConfig(const QVariantMap& config) const;
    Q_INVOKABLE QVariantMap steamVRConfig() const;
    Q_INVOKABLE bool setSteamVRConfig(const QVariantMap& config) const;
};

}  // namespace nvx
