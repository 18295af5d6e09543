#include "foundation/storage_service.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <stdexcept>

#include "data/json_settings_format.hpp"
#include "foundation/logger.hpp"
#include "nuvik_native/native_lib.hpp"

namespace nvx {

namespace {

[[noreturn]] void wrong_kind(const QString& key, const char* wanted, const QVariant& value) {
    throw std::runtime_error("Preference " + key.toStdString() + " holds a " + value.typeName() + ", not a " +
                             wanted);
}

}  // namespace

QString preferencesFilePath() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + "/nuvik_xr/preferences.json";
}

namespace {

// Both views open the file this way: whichever comes first (the support prompt counts the start
// before the cached store opens) keeps a damaged file aside instead of writing over it.
std::unique_ptr<QSettings> openKeepingDamagedAside(const QString& file) {
    auto store = std::make_unique<QSettings>(file, jsonSettingsFormat());
    (void)store->allKeys();  // loads every key now
    if (store->status() != QSettings::FormatError) return store;
    store.reset();
    QString aside = file + ".bad";
    QFile::remove(aside);
    if (!QFile::rename(file, aside))
        throw std::runtime_error("Cannot move the damaged " + file.toStdString() + " aside");
    logError("The preferences file could not be read; it was moved to " + aside.toStdString());
    store = std::make_unique<QSettings>(file, jsonSettingsFormat());
    (void)store->allKeys();
    return store;
}

}  // namespace

std::unique_ptr<QSettings> openPlainStore() {
    return openKeepingDamagedAside(preferencesFilePath());
}

QCoro::Task<> StorageService::init() {
    QString file = preferencesFilePath();
    QDir().mkpath(QFileInfo(file).path());
    open(file);
    co_return;
}

void StorageService::open(const QString& file) {
    if (storage_) throw std::logic_error("StorageService must not be initialised twice");
    // Every key is loaded now; reads are answered from memory after this.
    storage_ = openKeepingDamagedAside(file);
}

void StorageService::flush() {
    if (storage_) storage_->sync();
}

QSettings& StorageService::store() {
    if (!storage_) throw std::logic_error("StorageService is used before init");
    return *storage_;
}

bool StorageService::boolean(const QString& key, bool absent) const {
    if (!storage_) throw std::logic_error("StorageService is used before init");
    QVariant value = storage_->value(key);
    if (!value.isValid()) return absent;
    if (value.typeId() != QMetaType::Bool) wrong_kind(key, "bool", value);
    return value.toBool();
}

std::optional<std::int64_t> StorageService::integer(const QString& key) const {
    if (!storage_) throw std::logic_error("StorageService is used before init");
    QVariant value = storage_->value(key);
    if (!value.isValid()) return std::nullopt;
    auto type = value.typeId();
    if (type != QMetaType::LongLong && type != QMetaType::Int) wrong_kind(key, "integer", value);
    return value.toLongLong();
}

std::optional<QString> StorageService::text(const QString& key) const {
    if (!storage_) throw std::logic_error("StorageService is used before init");
    QVariant value = storage_->value(key);
    if (!value.isValid()) return std::nullopt;
    if (value.typeId() != QMetaType::QString) wrong_kind(key, "text", value);
    return value.toString();
}

void StorageService::set(const QString& key, const QVariant& value) {
    store().setValue(key, value);
}

void StorageService::setOptional(const QString& key, std::optional<std::int64_t> value) {
    if (value)
        store().setValue(key, QVariant::fromValue<qlonglong>(*value));
    else
        store().remove(key);
}

DisplayFixedSetupType StorageService::selectedLayout() const {
    auto stored = text("selectedLayout");
    if (stored)
        for (const auto& [value, label] : kDisplayFixedSetupTypes)
            if (stored->toStdString() == label) return value;
    return DisplayFixedSetupType::single;
}

std::optional<std::string> StorageService::lastSelectedResolution() const {
    auto stored = text("lastSelectedResolution");
    if (!stored) return std::nullopt;
    return stored->toStdString();
}

void StorageService::setLastSelectedResolution(const std::optional<std::string>& key) {
    if (key)
        set("lastSelectedResolution", QString::fromStdString(*key));
    else
        store().remove("lastSelectedResolution");
}

std::vector<nuvik_native::ImmersiveAsset> StorageService::immersiveAssets() {
    QVariant value = store().value("immersiveAssets");
    if (!value.isValid()) return {};
    if (value.typeId() != QMetaType::QStringList) wrong_kind("immersiveAssets", "list of texts", value);
    std::vector<nuvik_native::ImmersiveAsset> assets;
    try {
        for (const auto& item : value.toStringList())
            assets.push_back(nuvik_native::immersive_asset::fromJson(item.toStdString()));
    } catch (const std::exception& error) {
        logError(error);
        store().remove("immersiveAssets");
        return {};
    }
    return assets;
}

void StorageService::setImmersiveAssets(const std::vector<nuvik_native::ImmersiveAsset>& assets) {
    QStringList list;
    for (const auto& asset : assets)
        list.append(QString::fromStdString(nuvik_native::immersive_asset::toJson(asset)));
    set("immersiveAssets", list);
}

std::optional<std::int64_t> StorageService::getSelectedDisplayId(std::int64_t productId) const {
    return integer("glasses_" + QString::number(productId));
}

void StorageService::setSelectedDisplayId(std::int64_t productId, std::optional<std::int64_t> id) {
    setOptional("glasses_" + QString::number(productId), id);
}

}  // namespace nvx
