#pragma once
// The state of one game mode screen: it runs the glasses' driver for the app while it is open,
// follows the fusion events (connection, calibration, orientation samples) and feeds every
// sample to the outputs the user has started, in the order they were started.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

#include "gamemode/outputs.hpp"
#include "nuvik_native/native_lib.hpp"
#include "nuvik_native/records.hpp"
#include "services/observable.hpp"

namespace nvx {

class NativeService;
class StorageService;

class GamingModeModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString glassesName READ glassesName NOTIFY changed)
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    Q_PROPERTY(double calibrationProgress READ calibrationProgress NOTIFY changed)
    Q_PROPERTY(bool calibrationRunning READ calibrationRunning NOTIFY changed)
    Q_PROPERTY(bool calibrated READ calibrated NOTIFY changed)
    // "connecting", "calibrating" or "idle": which body the calibration card shows.
    Q_PROPERTY(QString calibrationCard READ calibrationCard NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
    Q_PROPERTY(bool mouseHandlerActive READ mouseHandlerActive NOTIFY changed)
    Q_PROPERTY(bool openTrackActive READ openTrackActive NOTIFY changed)
    Q_PROPERTY(bool steamVRActive READ steamVRActive NOTIFY changed)
    Q_PROPERTY(QString steamVRSubtitle READ steamVRSubtitle NOTIFY changed)
    Q_PROPERTY(QString mouseSubtitle READ mouseSubtitle NOTIFY changed)
    Q_PROPERTY(QString openTrackSubtitle READ openTrackSubtitle NOTIFY changed)
    Q_PROPERTY(QVariantMap mouseConfig READ mouseConfig NOTIFY changed)
    Q_PROPERTY(QVariantMap openTrackConfig READ openTrackConfig NOTIFY changed)
    Q_PROPERTY(QVariantMap steamVRConfig READ steamVRConfig NOTIFY changed)
    Q_PROPERTY(bool supportsSteamVR READ supportsSteamVR CONSTANT)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY changed)
    Q_PROPERTY(QString steamVRDocsUrl READ steamVRDocsUrl CONSTANT)

  public:
    // The app's outputs; the services come from the registry when the screen opens.
    explicit GamingModeModel(QObject* parent = nullptr);
    GamingModeModel(gamemode::OutputFactory outputs, QObject* parent = nullptr);
    ~GamingModeModel() override;

    // Opening with the chosen glasses of the device service.
    Q_INVOKABLE void open();
    void open(const nuvik_native::ArDevice& device);
    // Leaving: no further samples, the streams closed, the driver stopped in the background.
    Q_INVOKABLE void close();

    QString title() const;
    QString glassesName() const;
    bool connected() const { return glassesName_.has_value(); }
    double calibrationProgress() const { return calibrationProgress_; }
    bool calibrationRunning() const { return calibrationRunning_; }
    bool calibrated() const { return calibrated_; }
    QString calibrationCard() const;
    QString progressText() const;
    bool mouseHandlerActive() const { return mouseHandlerActive_; }
    bool openTrackActive() const { return openTrackActive_; }
    bool steamVRActive() const { return steamVRActive_; }
    QString steamVRSubtitle() const;
    QString mouseSubtitle() const;
    QString openTrackSubtitle() const;
    QVariantMap mouseConfig() const;
    QVariantMap openTrackConfig() const;
    QVariantMap steamVRConfig() const;
    bool supportsSteamVR() const;
    bool isOpen() const { return open_; }
    QString steamVRDocsUrl() const;

    // The calibration buttons: not waited for; the card follows the fusion events.
    Q_INVOKABLE void startCalibration();
    Q_INVOKABLE void stopCalibration();
    Q_INVOKABLE void resetCalibration();

    // The cards' "Start"/"Stop".
    Q_INVOKABLE void toggleMouseHandler();
    Q_INVOKABLE void toggleOpenTrack();
    // The first press asks for the VR-to-3-D configuration screen instead of starting.
    Q_INVOKABLE void toggleSteamVR();
    // The SteamVR card's edit control.
    Q_INVOKABLE void editSteamVR();

    // The settings callbacks; maps with the record's field names. False when the map is not a
    // record (a missing field, a number that is not finite): nothing is stored then.
    Q_INVOKABLE bool saveMouseConfig(const QVariantMap& config);
    Q_INVOKABLE bool saveOpenTrackConfig(const QVariantMap& config);
    Q_INVOKABLE bool saveSteamVRConfig(const QVariantMap& config);

    // The same, typed.
    void setMouseConfig(const MouseEventHandlerConfig& config);
    void setOpenTrackConfig(const NetworkProtocolConfig& config);
    void setSteamVRConfig(const NetworkProtocolConfig& config);

    // One fusion event, as the stream delivers it.
    void handleFusionEvent(const nuvik_native::FusionEvent& event);
    std::size_t activeHandlerCount() const { return activeHandlers_.size(); }

  signals:
    void changed();
    // The VR-to-3-D configuration screen is to be pushed with the SteamVR settings.
    void steamVRConfigRequested();

  private:
    struct Card;
    void refresh();
    StorageService& storage();
    void ensureOutputs();
    void removeActive(const gamemode::Output* output);
    QCoro::Task<> toggleStream(Card& card);
    QCoro::Task<> steamVRAction();
    QCoro::Task<> restartIfRunning(Card& card);

    gamemode::OutputFactory factory_;
    NativeService* native_ = nullptr;
    StorageService* storage_ = nullptr;
    std::optional<nuvik_native::ArBridgeService> arBridgeService_;
    std::optional<nuvik_native::ArDevice> device_;
    Subscription fusionSubscription_;
    bool open_ = false;

    double calibrationProgress_ = 0;
    bool calibrationRunning_ = false;
    bool calibrated_ = false;
    std::optional<QString> glassesName_;
    bool mouseHandlerActive_ = false;
    bool openTrackActive_ = false;
    bool steamVRActive_ = false;
    std::vector<std::shared_ptr<gamemode::Output>> activeHandlers_;

    std::shared_ptr<gamemode::MouseOutput> mouseHandler_;
    std::shared_ptr<gamemode::ClientsOutput> webSocketHandler_;
    std::unique_ptr<Card> openTrack_;
    std::unique_ptr<Card> steamVR_;
    MouseEventHandlerConfig mouseEventHandlerConfig_;
    bool settingsRead_ = false;
    // Cleared when the state goes, so a call that completes later touches nothing of it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nvx
