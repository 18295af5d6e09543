#pragma once
// The update check: an appcast updater (the feed is read over Qt Network), its events turned
// into an observable status, and the blocking update screen once an update is offered.
//
// The updater downloads an offered installer only for a check the user asked for, only from an
// HTTPS feed, and runs it only when its SHA-256 digest matches the one the feed gives for it and
// its Ed25519 signature verifies against the public key built into the app: whoever can change
// the feed cannot make the app run a program of theirs. Without a feed or without that key it
// looks for nothing, so it never offers an update it could not install.
#include <QFileDevice>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace nvx {

enum class UpdateStatusType {
    checkingForUpdate,
    updateAvailable,
    updateNotAvailable,
    updateDownloaded,
    beforeQuitForUpdate,
    error
};

const char* name(UpdateStatusType type);

// Starts a downloaded installer that passed its checks; false when it could not be started.
bool startInstaller(const QString& path);
// Puts a verified download on the disk, closes it and gives it the installer's name in one step,
// replacing an earlier installer, the new name on the disk too; false when any step fails.
bool moveInstallerInto(QFileDevice& download, const QString& path);

struct UpdateStatus {
    UpdateStatusType type;
    QString message;
    // "UpdateStatus(type: UpdateStatusType.<name>, message: <message>)"
    QString text() const;
    bool operator==(const UpdateStatus&) const = default;
};

// One item of the feed.
struct AppcastItem {
    QString title;
    QString version;         // the machine version, compared with the app's
    QString displayVersion;  // the version meant for users; may be empty
    QString description;     // release notes as plain text (HTML notes are turned into text); may be empty
    QString link;            // a page about the release; may be empty
    QString enclosureUrl;    // the installer; may be empty
    qint64 enclosureLength = -1;
    QString sha256;       // lower-case hex digest of the installer; may be empty
    QString edSignature;  // Base64 Ed25519 signature of the installer's bytes; may be empty

    QString text() const;
    // The fields the update screen reads: displayVersion and description.
    QVariantMap toVariant() const;
    bool operator==(const AppcastItem&) const = default;
};

// The items of an appcast document, in feed order. Throws std::runtime_error with a reason
// when the text is no appcast.
std::vector<AppcastItem> parseAppcast(const QByteArray& xml);

// Dotted versions compared number by number ("1.10" > "1.9"); a missing number counts as 0 and
// anything after the digits of a number ("2-beta") is ignored.
int compareVersions(const QString& a, const QString& b);

struct UpdaterEvent {
    QString type;
    std::optional<QString> error;
    std::optional<std::vector<AppcastItem>> appcast;
    std::optional<AppcastItem> appcastItem;
};

// What the service needs of an updater.
class Updater {
  public:
    using Listener = std::function<void(const UpdaterEvent&)>;
    virtual ~Updater() = default;
    virtual void setListener(Listener listener) = 0;
    virtual void setFeedUrl(const QString& url) = 0;
    virtual void setScheduledCheckInterval(std::chrono::seconds interval) = 0;
    // Completes when the check is done; fails when it could not be made.
    virtual QCoro::Task<> checkForUpdates(bool inBackground) = 0;
};

// The appcast updater over Qt Network.
class AppcastUpdater : public QObject, public Updater {
    Q_OBJECT

  public:
    // Starts an installer that passed its checks; false when it could not be started.
    using InstallerRunner = std::function<bool(const QString& path)>;

    AppcastUpdater(QString currentVersion, QString downloadFolder);
    ~AppcastUpdater() override;

    void setListener(Listener listener) override { listener_ = std::move(listener); }
    void setFeedUrl(const QString& url) override;
    void setScheduledCheckInterval(std::chrono::seconds interval) override;
    QCoro::Task<> checkForUpdates(bool inBackground) override;

    void setInstallerRunner(InstallerRunner runner) { runInstaller_ = std::move(runner); }
    // The raw 32-byte Ed25519 key that installers must be signed with (the build's by default);
    // without one no update is looked for.
    void setPublicKey(QByteArray key) { publicKey_ = std::move(key); }
    // Whether checks ask the feed: only with a feed and a key.
    bool checks() const;
    // Downloads larger than this are refused (the feed's own length is checked too).
    void setMaxDownloadBytes(qint64 bytes) { maxDownload_ = bytes; }

  private:
    QCoro::Task<> install(AppcastItem item);
    void emitEvent(const UpdaterEvent& event);

    QString currentVersion_;
    QString downloadFolder_;
    QString feedUrl_;
    Listener listener_;
    InstallerRunner runInstaller_;
    qint64 maxDownload_ = qint64(1) << 30;
    QByteArray publicKey_;
    bool installing_ = false;
    QNetworkAccessManager network_;
    QTimer* schedule_ = nullptr;
};

class InAppUpdateService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasStatus READ hasStatus NOTIFY statusChanged)
    Q_PROPERTY(QString statusType READ statusType NOTIFY statusChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusChanged)

  public:
    static constexpr std::chrono::seconds kCheckInterval{3600};
    static constexpr std::chrono::milliseconds kRetryDelay{5000};

    // The app's own updater on the feed setting.
    InAppUpdateService();
    explicit InAppUpdateService(std::unique_ptr<Updater> updater,
                                std::chrono::milliseconds retryDelay = kRetryDelay);
    ~InAppUpdateService() override;

    static InAppUpdateService& to();

    QCoro::Task<> init();
    QCoro::Task<> checkForUpdates(bool inBackground);
    // For the views: starts a check without waiting for it.
    Q_INVOKABLE void startCheck(bool inBackground);

    // The updater the service drives (tests give the app's own updater a key of theirs).
    Updater& updater() { return *updater_; }

    const std::optional<UpdateStatus>& status() const { return status_; }
    bool hasStatus() const { return status_.has_value(); }
    QString statusType() const { return status_ ? QString(name(status_->type)) : QString(); }
    QString statusMessage() const { return status_ ? status_->message : QString(); }

    void onUpdaterEvent(const UpdaterEvent& event);

  signals:
    void statusChanged();

  private:
    void publish(UpdateStatus status);

    std::unique_ptr<Updater> updater_;
    std::chrono::milliseconds retryDelay_;
    std::optional<UpdateStatus> status_;
};

}  // namespace nvx
