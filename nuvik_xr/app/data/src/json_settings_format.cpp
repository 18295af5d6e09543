#include "data/json_settings_format.hpp"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cmath>

namespace nvx {

namespace {

bool read_json(QIODevice& device, QSettings::SettingsMap& map) {
    QByteArray bytes = device.readAll();
    if (bytes.trimmed().isEmpty()) return true;
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return false;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonValue value = it.value();
        if (value.isBool()) {
            map.insert(it.key(), value.toBool());
        } else if (value.isDouble()) {
            double number = value.toDouble();
            // Integers are read exactly; a number with a fraction stays what it is.
            if (std::isfinite(number) && std::trunc(number) == number)
                map.insert(it.key(), QVariant::fromValue<qlonglong>(value.toInteger()));
            else
                map.insert(it.key(), number);
        } else if (value.isString()) {
            map.insert(it.key(), value.toString());
        } else if (value.isArray()) {
            QStringList list;
            for (const auto& item : value.toArray()) list.append(item.toString());
            map.insert(it.key(), list);
        }
    }
    return true;
}

bool write_json(QIODevice& device, const QSettings::SettingsMap& map) {
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QVariant& value = it.value();
        switch (value.typeId()) {
            case QMetaType::Bool: object.insert(it.key(), value.toBool()); break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::Long: object.insert(it.key(), QJsonValue(value.toLongLong())); break;
            case QMetaType::Double: object.insert(it.key(), value.toDouble()); break;
            case QMetaType::QStringList:
                object.insert(it.key(), QJsonArray::fromStringList(value.toStringList()));
                break;
            default: object.insert(it.key(), value.toString()); break;
        }
    }
    return device.write(QJsonDocument(object).toJson(QJsonDocument::Indented)) >= 0;
}

}  // namespace

QSettings::Format jsonSettingsFormat() {
    static const QSettings::Format format = QSettings::registerFormat("json", read_json, write_json);
    return format;
}

}  // namespace nvx
