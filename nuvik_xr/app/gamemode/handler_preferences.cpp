#include "gamemode/handler_preferences.hpp"

#include <QSettings>
#include <QVariant>

#include <exception>
#include <stdexcept>

#include "foundation/logger.hpp"
#include "foundation/storage_service.hpp"

namespace nvx {

namespace {

template <class Record>
Record readGuarded(QSettings& store, const char* key) {
    try {
        QVariant value = store.value(key);
        if (!value.isValid()) return Record::defaultConfig();
        if (value.typeId() != QMetaType::QString)
            throw std::runtime_error(std::string("Preference ") + key + " holds a " + value.typeName() +
                                     ", not a text");
        return Record::fromJson(value.toString().toStdString());
    } catch (const std::exception& error) {
        logError(std::string("Preference ") + key + " could not be read: " + error.what());
        store.remove(key);
        return Record::defaultConfig();
    }
}

}  // namespace

MouseEventHandlerConfig mouseEventHandlerConfig(StorageService& storage) {
    QSettings& store = storage.store();
    QVariant value = store.value(kMouseEventHandlerConfigKey);
    // A value that is not text at all is the caller's error; only the text's reading is guarded.
    if (value.isValid() && value.typeId() != QMetaType::QString)
        throw std::runtime_error(std::string("Preference ") + kMouseEventHandlerConfigKey + " holds a " +
                                 value.typeName() + ", not a text");
    return readGuarded<MouseEventHandlerConfig>(store, kMouseEventHandlerConfigKey);
}

void setMouseEventHandlerConfig(StorageService& storage, const MouseEventHandlerConfig& config) {
    storage.store().setValue(kMouseEventHandlerConfigKey, QString::fromStdString(config.toJson()));
}

NetworkProtocolConfig openTrackConfig(StorageService& storage) {
    return readGuarded<NetworkProtocolConfig>(storage.store(), kOpenTrackConfigKey);
}

void setOpenTrackConfig(StorageService& storage, const NetworkProtocolConfig& config) {
    storage.store().setValue(kOpenTrackConfigKey, QString::fromStdString(config.toJson()));
}

NetworkProtocolConfig steamVRConfig(StorageService& storage) {
    return readGuarded<NetworkProtocolConfig>(storage.store(), kSteamVRConfigKey);
}

void setSteamVRConfig(StorageService& storage, const NetworkProtocolConfig& config) {
    storage.store().setValue(kSteamVRConfigKey, QString::fromStdString(config.toJson()));
}

}  // namespace nvx
