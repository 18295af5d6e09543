// The device service as the views see it: maps that follow the watched values, and the
// operations by id.
#include "models/device_model.hpp"

#include <gmock/gmock.h>

#include "device_fixture.hpp"

namespace device_tests {
namespace {

using ::testing::ElementsAre;

// Counts the emissions of one signal.
struct Count {
    template <class Signal>
    Count(nvx::DeviceModel* views, Signal signal) {
        QObject::connect(views, signal, views, [this] { ++n; });
    }
    int count() const { return n; }
    int n = 0;
};

// Each entry of a view map as "key type value", in the map's order: the views read both.
std::vector<std::string> entries(const QVariantMap& map) {
    std::vector<std::string> out;
    for (auto it = map.begin(); it != map.end(); ++it)
        out.push_back(it.key().toStdString() + " " + it.value().typeName() + " " +
                      it.value().toString().toStdString());
    return out;
}

TEST_F(DeviceServices, TheViewsSeeTheDevicesAndMonitorsAndHearTheirChanges) {
    const auto a = monitor(5, "Left", 2560, 1440, 143.5), b = monitor(6, "Right");
    start("reply 12 " + devicesPayload({glasses("usb:1", 0x0424)}) + "\nreply 43 " + windowsPayload({a, b}));
    nvx::DeviceModel views(*native);
    Count devicesChanged(&views, &nvx::DeviceModel::selectedDeviceChanged);
    Count displayChanged(&views, &nvx::DeviceModel::selectedDisplayChanged);
    Count windowsChanged(&views, &nvx::DeviceModel::arSpaceRenderingWindowsChanged);

    ASSERT_EQ(views.arDevices().size(), 1);
    const auto device = views.arDevices()[0].toMap();
    EXPECT_EQ(device["id"].toString(), "usb:1");
    EXPECT_EQ(device["productId"].toInt(), 0x0424);
    EXPECT_EQ(device["deviceType"].toString(), "Xreal");
    ASSERT_EQ(views.monitors().size(), 2);
    const auto left = views.monitors()[0].toMap();
    EXPECT_EQ(left["friendlyName"].toString(), "Left");
    EXPECT_EQ(left["width"].toInt(), 2560);
    EXPECT_TRUE(left["isDisplay"].toBool());
    EXPECT_DOUBLE_EQ(left["refreshRate"].toDouble(), 143.5);
    EXPECT_EQ(left["captureResolution"].toString(), "R1080p");
    EXPECT_EQ(left["captureFps"].toString(), "F60");
    EXPECT_FALSE(views.selectedDevice().isValid());
    const auto remote = nvx::toVariant(
        nn::ArDevice{"remote:1", "Remote Device", "Remote", 0, 0, nn::ArDeviceType::remote("10.0.0.2:4242")});
    EXPECT_EQ(remote["deviceType"].toString(), "Remote");
    EXPECT_EQ(remote["address"].toString(), "10.0.0.2:4242");
    auto display = monitor(5, "Left", 2560, 1440, 143.5);
    display.x = -2560;
    display.scale_factor = 1.25;
    display.window_type = nn::RenderingWindowType::display(90, 143.5f, true);
    EXPECT_THAT(
        entries(nvx::toVariant(display)),
        ElementsAre("captureFps QString F60", "captureResolution QString R1080p", "enabled bool false",
                    "friendlyName QString Left", "height qlonglong 1440", "id qlonglong 5",
                    "isDisplay bool true", "isPrimary bool true", "isWindow bool false", "name QString OUT-5",
                    "refreshRate double 143.5", "rotation double 90", "scaleFactor double 1.25",
                    "width qlonglong 2560", "x int -2560", "y int 0"));
    EXPECT_THAT(entries(nvx::toVariant(picked(77, "Editor"))),
                ElementsAre("captureFps QString F60", "captureResolution QString R1080p", "enabled bool true",
                            "friendlyName QString Editor", "height qlonglong 1080", "id qlonglong 77",
                            "isDisplay bool false", "isWindow bool true", "name QString Editor",
                            "scaleFactor double 1", "width qlonglong 1920", "x int 0", "y int 0"));
    EXPECT_THAT(entries(remote),
                ElementsAre("address QString 10.0.0.2:4242", "brand QString Remote",
                            "deviceType QString Remote", "id QString remote:1", "name QString Remote Device",
                            "productId int 0", "vendorId int 0"));
    EXPECT_THAT(entries(nvx::toVariant(glasses("usb:1", 0x0424))),
                ElementsAre("brand QString Xreal", "deviceType QString Xreal", "id QString usb:1",
                            "name QString XREAL Air", "productId int 1060", "vendorId int 13080"));

    EXPECT_FALSE(views.setSelectedDisplay(5));  // no glasses chosen yet
    EXPECT_FALSE(views.selectDevice("usb:9"));
    EXPECT_TRUE(views.selectDevice("usb:1"));
    EXPECT_EQ(devicesChanged.count(), 1);
    EXPECT_EQ(views.selectedDevice().toMap()["name"].toString(), "XREAL Air");
    EXPECT_FALSE(views.setSelectedDisplay(99));
    EXPECT_TRUE(views.setSelectedDisplay(5));
    EXPECT_EQ(displayChanged.count(), 1);
    EXPECT_EQ(views.selectedDisplay().toMap()["id"].toInt(), 5);
    EXPECT_EQ(nvx::service<nvx::StorageService>().getSelectedDisplayId(0x0424), 5);
    EXPECT_EQ(windowsChanged.count(), 1);
    ASSERT_EQ(views.arSpaceRenderingWindows().size(), 1);
    EXPECT_EQ(views.arSpaceRenderingWindows()[0].toMap()["id"].toInt(), 6);
    EXPECT_TRUE(views.setSelectedDisplay(-1));
    EXPECT_FALSE(views.selectedDisplay().isValid());
    EXPECT_EQ(nvx::service<nvx::StorageService>().getSelectedDisplayId(0x0424), std::nullopt);
}

TEST_F(DeviceServices, TheViewsChangeCaptureSettingsAndRemoveWindowsById) {
    const auto a = monitor(5, "Left");
    start("reply 43 " + windowsPayload({a}));
    native->pickedTargets.set({picked(77, "Editor")});
    nvx::DeviceModel views(*native);
    EXPECT_TRUE(views.setCaptureProperties(5, true, "R2160p", "F120"));
    EXPECT_EQ(native->monitors()[0].properties,
              (nn::RenderingWindowProperties{true, nn::Resolution::R2160p, nn::Fps::F120}));
    EXPECT_FALSE(views.setCaptureProperties(5, true, "R999p", "F120"));  // names no size
    EXPECT_FALSE(views.setCaptureProperties(8, true, "R720p", "F30"));   // no such window
    EXPECT_EQ(native->monitors()[0].properties.capture_resolution, nn::Resolution::R2160p);

    EXPECT_TRUE(views.removeRenderingWindow(77));
    settle();
    EXPECT_TRUE(native->pickedTargets().empty());
    EXPECT_FALSE(views.removeRenderingWindow(77));
}

TEST_F(DeviceServices, TheViewsHearHowTheDriverInstallWent) {
    start("reply 66 " + errorPayload("refused"));
    nvx::DeviceModel views(*native);
    std::vector<std::pair<bool, QString>> installed;
    QObject::connect(&views, &nvx::DeviceModel::driversInstalled,
                     [&](bool succeeded, const QString& error) { installed.emplace_back(succeeded, error); });
    views.installDrivers();
    spin([&] { return installed.size() == 1; });
    ASSERT_EQ(installed.size(), 1u);
    EXPECT_FALSE(installed[0].first);
    EXPECT_EQ(installed[0].second, "Failed to install drivers");
    views.installDrivers();
    spin([&] { return installed.size() == 2; });
    ASSERT_EQ(installed.size(), 2u);
    EXPECT_TRUE(installed[1].first);
}

TEST_F(DeviceServices, ARememberedDisplayThatDoesNotReadLeavesTheSelectionAndIsLogged) {
    start("reply 12 " + devicesPayload({glasses("usb:1", 0x0424)}) + "\nreply 43 " +
          windowsPayload({monitor(5, "Left")}));
    nvx::DeviceModel views(*native);
    ASSERT_TRUE(views.selectDevice("usb:1"));
    nvx::service<nvx::StorageService>().store().setValue("glasses_1060", "five");
    EXPECT_NO_THROW(views.loadSelectedDisplay());
    EXPECT_FALSE(views.selectedDisplay().isValid());
    EXPECT_NE(log().find("glasses_1060"), std::string::npos) << log();
}

}  // namespace
}  // namespace device_tests
