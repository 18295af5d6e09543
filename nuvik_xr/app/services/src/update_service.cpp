#include "services/update_service.hpp"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryFile>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QUrl>
#include <QXmlStreamReader>

#include <stdexcept>

#include <openssl/evp.h>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotimer.h>

#include "foundation/app_router.hpp"
#include "foundation/errors.hpp"
#include "foundation/logger.hpp"
#include "foundation/service_registry.hpp"
#include "services/app_settings.hpp"

namespace nvx {

namespace {

constexpr int kFeedTimeoutMs = 30'000;
constexpr int kDownloadStallMs = 60'000;
constexpr qint64 kMaxFeedBytes = 4 << 20;

std::string what(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

QString optionalText(const std::optional<QString>& text) {
    return text ? *text : QStringLiteral("null");
}

QString itemsText(const std::optional<std::vector<AppcastItem>>& items) {
    if (!items) return "null";
    QStringList parts;
    for (const auto& item : *items) parts << item.text();
    return "[" + parts.join(", ") + "]";
}

QString itemText(const std::optional<AppcastItem>& item) {
    return item ? item->text() : QStringLiteral("null");
}

using settings::replyFailure;

struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

// Release notes are often HTML; the screen shows text. Only the text is taken: nothing the
// notes refer to (images, links) is loaded.
QString plainNotes(const QString& notes) {
    static const QRegularExpression tag(R"(<\s*/?\s*[A-Za-z][^>]*>)");
    if (!tag.match(notes).hasMatch()) return notes;
    return QTextDocumentFragment::fromHtml(notes).toPlainText().trimmed();
}

// Whether `signature` (64 raw bytes) is the Ed25519 signature by `publicKey` (32 raw bytes) of
// the bytes of `file`, which is open and written out.
bool signatureVerifies(const QByteArray& publicKey, const QByteArray& signature, QFile& file) {
    if (publicKey.size() != 32 || signature.size() != 64) return false;
    static const uchar empty = 0;
    const qint64 size = file.size();
    uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
    const uchar* data = size > 0 ? mapped : &empty;
    if (!data) return false;
    EVP_PKEY* key = EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.constData()), 32);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    const bool verified =
        key && context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1 &&
        EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.constData()), 64, data,
                         static_cast<std::size_t>(size)) == 1;
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    if (mapped) file.unmap(mapped);
    return verified;
}

// A download in progress is kept as "<installer>.<six characters>.part" beside the installer.
QString partTemplate(const QString& path) {
    return path + ".XXXXXX.part";
}

// What a download cut short by the app's end left of this installer (nothing else in the folder).
void removeStaleParts(const QString& folder, const QString& fileName) {
    const QString prefix = fileName + ".";
    const qsizetype length = prefix.size() + 6 + 5;
    for (const QString& entry : QDir(folder).entryList({prefix + "*.part"}, QDir::Files | QDir::Hidden))
        if (entry.size() == length) QFile::remove(QDir(folder).filePath(entry));
}

}  // namespace

const char* name(UpdateStatusType type) {
    switch (type) {
        case UpdateStatusType::checkingForUpdate: return "checkingForUpdate";
        case UpdateStatusType::updateAvailable: return "updateAvailable";
        case UpdateStatusType::updateNotAvailable: return "updateNotAvailable";
        case UpdateStatusType::updateDownloaded: return "updateDownloaded";
        case UpdateStatusType::beforeQuitForUpdate: return "beforeQuitForUpdate";
        case UpdateStatusType::error: return "error";
    }
    return "error";
}

QString UpdateStatus::text() const {
    return QString("UpdateStatus(type: UpdateStatusType.") + name(type) + ", message: " + message + ")";
}

QString AppcastItem::text() const {
    return "AppcastItem(version: " + version + ", displayVersion: " + displayVersion + ", title: " + title +
           ", url: " + enclosureUrl + ")";
}

QVariantMap AppcastItem::toVariant() const {
    return {{"displayVersion", displayVersion},
            {"description", description},
            {"version", version},
            {"title", title}};
}

std::vector<AppcastItem> parseAppcast(const QByteArray& xml) {
    QXmlStreamReader reader(xml);
    std::vector<AppcastItem> items;
    bool sawRss = false;
    std::optional<AppcastItem> item;
    while (!reader.atEnd()) {
        auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            auto local = reader.name();
            if (!sawRss) {
                if (local != u"rss")
                    throw std::runtime_error("Invalid appcast: the document is not an RSS feed");
                sawRss = true;
                continue;
            }
            if (local == u"item") {
                item.emplace();
            } else if (item) {
                if (local == u"enclosure") {
                    for (const auto& attribute : reader.attributes()) {
                        auto key = attribute.name();
                        QString value = attribute.value().toString().trimmed();
                        if (key == u"url")
                            item->enclosureUrl = value;
                        else if (key == u"length")
                            item->enclosureLength = value.toLongLong();
                        else if (key == u"version" && item->version.isEmpty())
                            item->version = value;
                        else if (key == u"shortVersionString" && item->displayVersion.isEmpty())
                            item->displayVersion = value;
                        else if (key == u"sha256")
                            item->sha256 = value.toLower();
                        else if (key == u"edSignature")
                            item->edSignature = value;
                    }
                } else if (local == u"title" || local == u"description" || local == u"link" ||
                           local == u"version" || local == u"shortVersionString") {
                    const QString name = local.toString();
                    QString value = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
                    if (name == "title")
                        item->title = value;
                    else if (name == "description")
                        item->description = plainNotes(value);
                    else if (name == "link")
                        item->link = value;
                    else if (name == "version")
                        item->version = value;
                    else
                        item->displayVersion = value;
                }
            }
        } else if (token == QXmlStreamReader::EndElement && reader.name() == u"item" && item) {
            items.push_back(std::move(*item));
            item.reset();
        }
    }
    if (reader.hasError())
        throw std::runtime_error(QString("Invalid appcast: %1 at line %2")
                                     .arg(reader.errorString())
                                     .arg(reader.lineNumber())
                                     .toStdString());
    if (!sawRss) throw std::runtime_error("Invalid appcast: the document is empty");
    return items;
}

int compareVersions(const QString& a, const QString& b) {
    auto parts = [](const QString& v) {
        std::vector<qlonglong> out;
        for (const QString& piece : v.trimmed().split('.')) {
            qlonglong n = 0;
            for (QChar c : piece) {
                if (!c.isDigit()) break;
                n = n * 10 + c.digitValue();
                if (n > 1'000'000'000) break;
            }
            out.push_back(n);
        }
        return out;
    };
    auto x = parts(a), y = parts(b);
    for (std::size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        qlonglong p = i < x.size() ? x[i] : 0, q = i < y.size() ? y[i] : 0;
        if (p != q) return p < q ? -1 : 1;
    }
    return 0;
}

// --- the appcast updater

AppcastUpdater::AppcastUpdater(QString currentVersion, QString downloadFolder)
    : currentVersion_(std::move(currentVersion)), downloadFolder_(std::move(downloadFolder)) {
    runInstaller_ = startInstaller;
    publicKey_ = QByteArray::fromBase64(QByteArrayLiteral(NV_UPDATE_PUBLIC_KEY));
}

AppcastUpdater::~AppcastUpdater() = default;

void AppcastUpdater::setFeedUrl(const QString& url) {
    feedUrl_.clear();
    if (url.isEmpty()) {
        logInfo("No update feed is set: updates are not checked");
        return;
    }
    if (!settings::isSecureOrLocal(url))
        throw std::runtime_error("The update feed must be an HTTPS address: " + url.toStdString());
    feedUrl_ = url;
    if (!checks()) logInfo("The app has no update signing key: updates are not checked");
}

bool AppcastUpdater::checks() const {
    return !feedUrl_.isEmpty() && publicKey_.size() == 32;
}

void AppcastUpdater::setScheduledCheckInterval(std::chrono::seconds interval) {
    if (interval.count() <= 0) throw std::invalid_argument("The update check interval must be positive");
    if (!schedule_) {
        schedule_ = new QTimer(this);
        connect(schedule_, &QTimer::timeout, this, [this] {
            // A scheduled check reports through its events; there is nobody to tell otherwise.
            detach([](AppcastUpdater* self) -> QCoro::Task<> {
                try {
                    co_await self->checkForUpdates(true);
                } catch (const std::exception&) {
                }
            }(this));
        });
    }
    schedule_->start(std::chrono::duration_cast<std::chrono::milliseconds>(interval));
}

void AppcastUpdater::emitEvent(const UpdaterEvent& event) {
    if (listener_) listener_(event);
}

QCoro::Task<> AppcastUpdater::checkForUpdates(bool inBackground) {
    const bool background = inBackground;
    // An update this app could never install is not offered: without a feed or a key nothing is
    // asked and nothing is shown.
    if (!checks()) co_return;
    emitEvent({"checking-for-update", {}, {}, {}});
    QNetworkRequest request{QUrl(feedUrl_)};
    request.setTransferTimeout(kFeedTimeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, "NuvikXR/" + currentVersion_);
    ReplyPtr reply(network_.get(request));
    QNetworkReply* raw = reply.get();
    bool tooLarge = false;
    connect(raw, &QNetworkReply::downloadProgress, raw, [raw, &tooLarge](qint64 received, qint64) {
        if (received <= kMaxFeedBytes) return;
        tooLarge = true;
        raw->abort();
    });
    co_await raw;
    std::vector<AppcastItem> items;
    try {
        if (tooLarge) throw std::runtime_error("The update feed is larger than an update feed can be");
        if (reply->error() != QNetworkReply::NoError)
            throw std::runtime_error("The update feed could not be read: " +
                                     replyFailure(*reply).toStdString());
        items = parseAppcast(reply->readAll());
    } catch (const std::exception& error) {
        emitEvent({"error", QString::fromStdString(error.what()), {}, {}});
        throw;
    }
    const AppcastItem* best = nullptr;
    for (const auto& item : items)
        if (!item.version.isEmpty() && compareVersions(item.version, currentVersion_) > 0 &&
            (!best || compareVersions(item.version, best->version) > 0))
            best = &item;
    if (!best) {
        emitEvent({"update-not-available", {}, items, {}});
        co_return;
    }
    AppcastItem offered = *best;
    emitEvent({"update-available", {}, items, offered});
    // Only a check the user asked for goes on to download.
    if (!background) co_await install(offered);
}

QCoro::Task<> AppcastUpdater::install(AppcastItem item) {
    const AppcastItem offered = item;
    auto fail = [this, &offered](const QString& why) { emitEvent({"error", why, {}, offered}); };
    const QByteArray signature = QByteArray::fromBase64(offered.edSignature.toLatin1());
    const bool verifiable = QRegularExpression("^[0-9a-f]{64}$").match(offered.sha256).hasMatch() &&
                            signature.size() == 64 && publicKey_.size() == 32;
    if (offered.enclosureUrl.isEmpty() || !verifiable || !settings::isSecureOrLocal(offered.enclosureUrl)) {
        // Nothing that can be checked is run: the release page is the user's way on.
        if (!offered.link.isEmpty() && settings::isSecureOrLocal(offered.link))
            QDesktopServices::openUrl(QUrl(offered.link));
        fail(offered.enclosureUrl.isEmpty()
                 ? "The update offers no installer"
                 : "The update's installer cannot be verified; it is not downloaded");
        co_return;
    }
    if (installing_) co_return;
    installing_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{installing_};

    const qint64 limit =
        offered.enclosureLength > 0 ? std::min(offered.enclosureLength, maxDownload_) : maxDownload_;
    QString fileName = QFileInfo(QUrl(offered.enclosureUrl).path()).fileName();
    if (fileName.isEmpty() || fileName.startsWith('.')) fileName = "nuvikxr-update";
    QDir().mkpath(downloadFolder_);
    const QString path = QDir(downloadFolder_).filePath(fileName);
    removeStaleParts(downloadFolder_, fileName);
    // Written and hashed as it arrives under a name of its own; only a whole installer whose
    // digest and signature both hold takes the installer's name, so a failed update leaves an
    // earlier installer of that name as it was.
    QTemporaryFile file(partTemplate(path));
    if (!file.open()) {
        fail("The update could not be saved to " + path);
        co_return;
    }
    QCryptographicHash digest(QCryptographicHash::Sha256);
    qint64 received = 0;
    bool tooLarge = false, unwritten = false;
    QNetworkRequest request{QUrl(offered.enclosureUrl)};
    request.setTransferTimeout(kDownloadStallMs);
    ReplyPtr reply(network_.get(request));
    QNetworkReply* raw = reply.get();
    auto take = [&] {
        if (tooLarge || unwritten) return;
        QByteArray chunk = raw->readAll();
        received += chunk.size();
        if (received > limit) {
            tooLarge = true;
            raw->abort();
            return;
        }
        digest.addData(chunk);
        if (file.write(chunk) != chunk.size()) {
            unwritten = true;
            raw->abort();
        }
    };
    connect(raw, &QNetworkReply::readyRead, raw, take);
    co_await raw;
    take();  // what arrived with the end of the reply
    // Every refusal below leaves the part file to `file`, which removes it.
    if (tooLarge || (offered.enclosureLength > 0 && received != offered.enclosureLength &&
                     reply->error() == QNetworkReply::NoError)) {
        fail("The downloaded update has the wrong size; it was discarded");
        co_return;
    }
    if (unwritten || !file.flush()) {
        fail("The update could not be saved to " + path);
        co_return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        fail("The update could not be downloaded: " + replyFailure(*reply));
        co_return;
    }
    if (digest.result().toHex() != offered.sha256.toLatin1()) {
        fail("The downloaded update does not match its SHA-256 digest; it was discarded");
        co_return;
    }
    if (!signatureVerifies(publicKey_, signature, file)) {
        fail("The downloaded update's signature does not verify; it was discarded");
        co_return;
    }
    if (!moveInstallerInto(file, path)) {
        fail("The update could not be saved to " + path);
        co_return;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    emitEvent({"update-downloaded", {}, {}, offered});
    if (!runInstaller_(path)) {
        fail("The update's installer could not be started");
        co_return;
    }
    emitEvent({"before-quit-for-update", {}, {}, offered});
}

// --- the service

InAppUpdateService::InAppUpdateService()
    : InAppUpdateService(std::make_unique<AppcastUpdater>(
          QCoreApplication::applicationVersion(),
          QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/updates")) {}

InAppUpdateService::InAppUpdateService(std::unique_ptr<Updater> updater, std::chrono::milliseconds retryDelay)
    : updater_(std::move(updater)), retryDelay_(retryDelay) {}

InAppUpdateService::~InAppUpdateService() = default;

InAppUpdateService& InAppUpdateService::to() {
    return service<InAppUpdateService>();
}

QCoro::Task<> InAppUpdateService::init() {
    updater_->setListener([this](const UpdaterEvent& event) { onUpdaterEvent(event); });
    try {
        updater_->setFeedUrl(settings::updateFeedUrl());
        updater_->setScheduledCheckInterval(kCheckInterval);
    } catch (const std::exception& error) {
        logError(std::string("Error In Checking Update ") + error.what());
    }
    co_return;
}

QCoro::Task<> InAppUpdateService::checkForUpdates(bool inBackground) {
    const bool background = inBackground;
    logDebug(std::string("Checking for update in background: ") + (background ? "true" : "false"));
    std::exception_ptr failure;
    try {
        co_await updater_->checkForUpdates(background);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        logDebug("Check for update done");
        co_return;
    }
    logError("Error In Checking Update " + what(failure));
    co_await QCoro::sleepFor(retryDelay_);
    logDebug("Checking for update again");
    failure = nullptr;
    try {
        co_await updater_->checkForUpdates(background);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        logError("Error In Checking Update " + what(failure));
    else
        logDebug("Check for update done");
}

void InAppUpdateService::startCheck(bool inBackground) {
    detach(checkForUpdates(inBackground));
}

void InAppUpdateService::onUpdaterEvent(const UpdaterEvent& event) {
    const QString& type = event.type;
    if (type == "checking-for-update") {
        logDebug(("InAppUpdate: onUpdaterCheckingForUpdate " + itemsText(event.appcast)).toStdString());
        publish({UpdateStatusType::checkingForUpdate, "Checking for update"});
    } else if (type == "update-available") {
        logDebug(("InAppUpdate: onUpdaterUpdateAvailable " + itemText(event.appcastItem)).toStdString());
        detach(AppRouter::instance().blockForUpdate(event.appcastItem ? event.appcastItem->toVariant()
                                                                      : QVariantMap{}));
        publish({UpdateStatusType::updateAvailable, "Update available"});
    } else if (type == "update-not-available") {
        logDebug(("InAppUpdate: onUpdaterUpdateNotAvailable " + optionalText(event.error)).toStdString());
        publish({UpdateStatusType::updateNotAvailable, "Update not available"});
    } else if (type == "update-downloaded") {
        logDebug(("InAppUpdate: onUpdaterUpdateDownloaded " + itemText(event.appcastItem)).toStdString());
        publish({UpdateStatusType::updateDownloaded, "Downloading update"});
    } else if (type == "before-quit-for-update") {
        logDebug(("InAppUpdate: onUpdaterBeforeQuitForUpdate " + itemText(event.appcastItem)).toStdString());
        publish({UpdateStatusType::beforeQuitForUpdate,
                 "Update downloaded, please restart the app to apply the update"});
    } else if (type == "error") {
        logDebug(("InAppUpdate: onUpdaterError " + optionalText(event.error)).toStdString());
        if (event.error && event.error->contains("up to date"))
            publish({UpdateStatusType::updateNotAvailable, "Update not available"});
        else
            publish({UpdateStatusType::error, "Error checking for update: " + optionalText(event.error)});
    }
}

void InAppUpdateService::publish(UpdateStatus status) {
    logDebug(("UpdateStatus: " + status.text()).toStdString());
    status_ = std::move(status);
    emit statusChanged();
}

}  // namespace nvx
