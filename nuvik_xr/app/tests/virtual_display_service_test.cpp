// The virtual-display service on the scriptable library: the offered sizes, adding a display
// and finding it, removing one and all, the ids, names and configurations.
#include "device_fixture.hpp"
#include "models/virtual_display_model.hpp"

namespace device_tests {
namespace {

using namespace std::chrono_literals;
using nn::RenderingWindow;
using nn::ServerMessage;
using nvx::VirtualDisplayResolution;

TEST(VirtualDisplayResolutions, TheOfferedSizesTheirKeysAndRates) {
    const auto& rows = VirtualDisplayResolution::options();
    ASSERT_EQ(rows.size(), 22u);
    EXPECT_EQ(rows.front().compositeKey(), "4096x2160-DCI 4K-1.90:1");
    EXPECT_EQ(rows.back().compositeKey(), "1280x720-HD-16:9");
    const auto& fallback = VirtualDisplayResolution::defaultOption();
    EXPECT_EQ(fallback.compositeKey(), "1920x1080-FHD-16:9");
    EXPECT_EQ(fallback.itemText(), "1920x1080 (FHD 16:9)");
    EXPECT_EQ(fallback.refreshRates, (std::vector<int>{24, 30, 60, 144, 240}));
    EXPECT_EQ(rows[5].compositeKey(), "3240x2160-3K-3:2");
    EXPECT_EQ(rows[5].refreshRates, std::vector<int>{60});
    EXPECT_EQ(rows[13].refreshRates, (std::vector<int>{60, 144, 240}));
    EXPECT_EQ((VirtualDisplayResolution{800, 600, "", "4:3", {60}}.itemText()), "800x600");
    // Every key names exactly one row, so the remembered choice reads back as itself.
    for (const auto& row : rows)
        EXPECT_EQ(VirtualDisplayResolution::fromCompositeKey(row.compositeKey()), row);
    EXPECT_EQ(VirtualDisplayResolution::fromCompositeKey("1920x1080@60"), std::nullopt);
}

TEST(VirtualDisplayConfigs, ACopyOfAMonitorTakesItsSizeAndWholeRefreshRate) {
    struct Case {
        double refresh;
        std::uint32_t expected;
    };
    // An unknown rate (Xvfb reports 0) or a nonsense one gives the usual 60 Hz.
    for (auto [refresh, expected] :
         {Case{143.98, 143}, Case{59.94, 59}, Case{60, 60}, Case{0, 60}, Case{-5, 60},
          Case{std::numeric_limits<double>::quiet_NaN(), 60}, Case{1e12, 60}}) {
        auto config = nvx::toVirtualDisplayConfig(monitor(1, "A", 2560, 1440, refresh), "A 1");
        EXPECT_EQ(config.refreshRate, expected) << refresh;
        EXPECT_EQ(std::pair(config.width, config.height), std::pair(2560u, 1440u));
        EXPECT_EQ(config.driverParameter, 110u);
        EXPECT_FALSE(config.driverFlag);
        EXPECT_EQ(config.name, "A 1");
    }
    EXPECT_EQ(nvx::toVirtualDisplayConfig(picked(2, "Editor"), "x").refreshRate, 60u);
}

TEST_F(DeviceServices, UniqueNamesTakeTheSmallestFreeNumber) {
    start("reply 43 " + windowsPayload({monitor(1, "Virtual Desktop 1"), monitor(2, "Virtual Desktop 3"),
                                        monitor(3, "Dell")}));
    native->pickedTargets.set({picked(9, "Virtual Desktop 2")});  // picked targets do not count
    EXPECT_EQ(virtualDisplays->generateUniqueNameForVirtualDisplay("Virtual Desktop"), "Virtual Desktop 2");
    EXPECT_EQ(virtualDisplays->generateUniqueNameForVirtualDisplay("Dell"), "Dell 1");
    const auto config = nvx::buildVirtualDisplayConfig(3840, 2160);
    EXPECT_EQ(config.name, "Virtual Desktop 2");
    EXPECT_EQ(config.refreshRate, 60u);
    EXPECT_EQ(std::tuple(config.width, config.height, config.driverParameter, config.driverFlag),
              std::tuple(3840u, 2160u, 110u, false));
}

std::string idPayload(std::optional<std::uint32_t> id) {
    return payload([&](records::wire::Writer& w) {
        w.boolean(id.has_value());
        if (id) w.u32(*id);
    });
}

TEST_F(DeviceServices, ADisplayThatShowsUpOnTheSecondPollIsReturnedAndShown) {
    start();
    const auto made = monitor(41, "Virtual Desktop 1", 2560, 1440);
    fake().script("reply 28 " + idPayload(41) + "\nreply 43 " + windowsPayload({monitor(1, "Dell")}) +
                  "\nreply 43 " + windowsPayload({monitor(1, "Dell"), made}));
    const nn::VirtualDisplayConfig config{2560, 1440, 110, false, 144, "Virtual Desktop 1"};
    auto window = run(virtualDisplays->addVirtualDisplay(config));
    settle();
    EXPECT_EQ(window, made);
    EXPECT_EQ(delays, std::vector<std::chrono::milliseconds>{1000ms});
    EXPECT_EQ(arSpace.sent, std::vector<ServerMessage>{nn::ServerMessage::activate(made)});
    EXPECT_TRUE(notices.empty());
    // The configuration goes to the driver as it was given.
    const auto bytes = fake().call_args(lastCallOf(kAddVirtualDisplay));
    records::wire::Reader args(bytes);
    args.u64();
    const auto sent = nn::codec::read<::records::VirtualDisplayConfig>(args);
    EXPECT_EQ(std::tuple(sent.width, sent.height, sent.driverParameter, sent.driverFlag, sent.refreshRate,
                         sent.name),
              std::tuple(2560u, 1440u, 110u, false, 144u, std::string("Virtual Desktop 1")));
    const std::vector<std::string> expected{"Adding Virtual Display...", "Create Display: 41", "Added 41",
                                            "Checking if display available", "Checking if display available"};
    auto lines = logLines();
    std::vector<std::string> mine;
    for (const auto& line : lines)
        if (std::find(expected.begin(), expected.end(), line) != expected.end()) mine.push_back(line);
    EXPECT_EQ(mine, expected) << log();
}

TEST_F(DeviceServices, ADisplayTheDriverDidNotMakeIsAnError) {
    start();
    fake().script("reply 28 " + idPayload(std::nullopt));
    try {
        run(virtualDisplays->addVirtualDisplay(nvx::buildVirtualDisplayConfig(1920, 1080)));
        ADD_FAILURE() << "no error";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Exception: Failed to add virtual display");
    }
    EXPECT_TRUE(logged("Create Display: null"));
    EXPECT_EQ(lastCallOf(kGetRenderingWindows), 7);  // only start-up's listing: no poll
    EXPECT_TRUE(arSpace.sent.empty());
    // The library's own failure reaches the caller too.
    fake().script("reply 28 " + errorPayload("no driver"));
    EXPECT_ANY_THROW(run(virtualDisplays->addVirtualDisplay(nvx::buildVirtualDisplayConfig(1920, 1080))));
}

TEST_F(DeviceServices, ADisplayNeverListedCostsFivePollsAndIsReportedAsAsked) {
    struct Case {
        bool notifyArSpace, showError;
    };
    const std::string text = "Failed to verify new display id, please toggle new added display";
    start();
    for (auto [notifyArSpace, showError] : {Case{true, true}, Case{false, false}, Case{true, false}}) {
        delays.clear();
        arSpace.sent.clear();
        notices.clear();
        const int polls = countLines("Checking if display available");
        fake().script("reply 28 " + idPayload(41));
        auto window = run(virtualDisplays->addVirtualDisplay(nvx::buildVirtualDisplayConfig(1920, 1080),
                                                             notifyArSpace, showError));
        settle();
        EXPECT_EQ(window, std::nullopt);
        EXPECT_EQ(countLines("Checking if display available") - polls, 5);
        EXPECT_EQ(delays, std::vector<std::chrono::milliseconds>(5, 1000ms));
        EXPECT_EQ(arSpace.sent, notifyArSpace
                                    ? std::vector<ServerMessage>{nn::ServerMessage::show_popup(text)}
                                    : std::vector<ServerMessage>{});
        EXPECT_EQ(notices,
                  showError ? std::vector<std::string>{"warning: " + text} : std::vector<std::string>{});
    }
}

TEST_F(DeviceServices, RemovingADisplayDeactivatesItFirstThenRemovesIt) {
    start();
    const auto display = monitor(41, "Virtual Desktop 1");
    run(virtualDisplays->removeVirtualDisplayByMonitor(display));
    EXPECT_EQ(arSpace.sent, std::vector<ServerMessage>{nn::ServerMessage::deactivate(display)});
    EXPECT_EQ(delays, std::vector<std::chrono::milliseconds>{1000ms});
    const auto bytes = fake().call_args(lastCallOf(kRemoveVirtualDisplay));
    records::wire::Reader args(bytes);
    args.u64();
    EXPECT_EQ(args.u32(), 41u);
    EXPECT_EQ(overlays, 1);
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(logged("Remove Display: 41"));
    EXPECT_TRUE(logged("Monitor 41 Removed"));

    // A failure is logged, shown to the user and in the renderer; the overlay goes either way.
    arSpace.sent.clear();
    fake().script("reply 33 " + errorPayload("busy"));
    run(virtualDisplays->removeVirtualDisplayByMonitor(display));
    settle();
    const std::string text = "Failed to remove monitor, try again";
    EXPECT_EQ(arSpace.sent, (std::vector<ServerMessage>{nn::ServerMessage::deactivate(display),
                                                        nn::ServerMessage::show_popup(text)}));
    EXPECT_EQ(notices, std::vector<std::string>{"error: " + text});
    EXPECT_EQ(overlays, 2);
    EXPECT_FALSE(nvx::UI::instance().isDialogOpen(1));
    EXPECT_EQ(countLines("Monitor 41 Removed"), 1);
    bool failureLogged = false;
    for (const auto& line : logLines()) failureLogged |= line.rfind("Error removing monitor: ", 0) == 0;
    EXPECT_TRUE(failureLogged) << log();
}

TEST_F(DeviceServices, RemovingADisplayOfAMonitorItemGoesThroughThisService) {
    start();
    const auto display = monitor(41, "Virtual Desktop 1");
    run(native->removeRenderingWindow(display));
    EXPECT_GE(lastCallOf(kRemoveVirtualDisplay), 0);
    // Once while removing, once more from the item.
    EXPECT_EQ(arSpace.sent, (std::vector<ServerMessage>{nn::ServerMessage::deactivate(display),
                                                        nn::ServerMessage::deactivate(display)}));
}

TEST_F(DeviceServices, RemoveAllTakesPickedTargetsWaitsRefreshesAndDropsWhatVanished) {
    const auto real = monitor(1, "Dell"), virt = monitor(41, "Virtual Desktop 1");
    const auto target = picked(77, "Editor");
    start("reply 43 " + windowsPayload({real, virt}));
    native->pickedTargets.set({target});
    const int before = fake().calls();
    fake().script("reply 43 " + windowsPayload({real}));
    EXPECT_TRUE(run(virtualDisplays->removeAll()));
    settle();
    EXPECT_EQ(callsSince(before),
              (std::vector<int>{kRemoveAllVirtualDisplays, kDisposeTarget, kGetRenderingWindows}));
    EXPECT_EQ(delays, std::vector<std::chrono::milliseconds>{2000ms});
    EXPECT_TRUE(native->pickedTargets().empty());
    EXPECT_EQ(native->monitors(), std::vector<RenderingWindow>{real});
    EXPECT_EQ(arSpace.sent, (std::vector<ServerMessage>{nn::ServerMessage::deactivate(target),
                                                        nn::ServerMessage::deactivate(virt)}));
    EXPECT_TRUE(logged("Removed display: 41"));
}

TEST_F(DeviceServices, WhenRemovingAllFailsTheRestStillHappensAndItSaysSo) {
    const auto real = monitor(1, "Dell"), virt = monitor(41, "Virtual Desktop 1");
    start("reply 43 " + windowsPayload({real, virt}));
    native->pickedTargets.set({picked(77, "Editor")});
    fake().script("reply 32 " + errorPayload("driver gone") + "\nreply 43 " + windowsPayload({real}));
    EXPECT_FALSE(run(virtualDisplays->removeAll()));
    settle();
    const std::string text = "Failed to remove all virtual displays, try again";
    EXPECT_EQ(notices, std::vector<std::string>{"error: " + text});
    ASSERT_EQ(arSpace.sent.size(), 3u);
    EXPECT_EQ(arSpace.sent[0], nn::ServerMessage::show_popup(text));
    EXPECT_TRUE(native->pickedTargets().empty());
    EXPECT_EQ(arSpace.sent[2], nn::ServerMessage::deactivate(virt));
    bool failureLogged = false;
    for (const auto& line : logLines())
        failureLogged |= line.rfind("Failed to remove all virtual displays: ", 0) == 0;
    EXPECT_TRUE(failureLogged) << log();
}

TEST_F(DeviceServices, TheIdsOfTheVirtualDisplaysAsASet) {
    start("reply 30 00 03000000 05000000 06000000 05000000");
    EXPECT_EQ(run(virtualDisplays->getVirtualDisplayIds()), (std::set<std::uint32_t>{5, 6}));
}

TEST_F(DeviceServices, ThePickerStartsOnTheRememberedRowOrOnFullHd) {
    auto& views = nvx::VirtualDisplayModel::instance();
    auto& storage = nvx::service<nvx::StorageService>();
    EXPECT_EQ(views.rememberedResolutionIndex(), 14);  // nothing stored
    views.rememberResolution(5);
    EXPECT_EQ(storage.lastSelectedResolution(), "3240x2160-3K-3:2");
    EXPECT_EQ(views.rememberedResolutionIndex(), 5);
    storage.setLastSelectedResolution("1920x1080@60");  // names no row: the default, and it stays
    EXPECT_EQ(views.rememberedResolutionIndex(), 14);
    EXPECT_EQ(storage.lastSelectedResolution(), "1920x1080@60");
    storage.store().setValue("lastSelectedResolution", 42);  // not a text: forgotten
    EXPECT_EQ(views.rememberedResolutionIndex(), 14);
    EXPECT_FALSE(storage.store().contains("lastSelectedResolution"));
    views.rememberResolution(22);  // out of range: nothing
    EXPECT_FALSE(storage.store().contains("lastSelectedResolution"));
}

TEST_F(DeviceServices, TheAddScreensAddUnderTheOverlayAndShowWhyItFailed) {
    auto& views = nvx::VirtualDisplayModel::instance();
    start("reply 43 " + windowsPayload({monitor(1, "Virtual Desktop 1")}));
    const auto made = monitor(41, "Virtual Desktop 2", 2560, 1440);
    fake().script("reply 28 " + idPayload(41) + "\nreply 43 " +
                  windowsPayload({monitor(1, "Virtual Desktop 1"), made}));
    EXPECT_TRUE(run(views.add(2560, 1440, 144, "")));
    EXPECT_EQ(overlays, 1);
    EXPECT_EQ(arSpace.sent, std::vector<ServerMessage>{nn::ServerMessage::activate(made)});
    {
        const auto bytes = fake().call_args(lastCallOf(kAddVirtualDisplay));
        records::wire::Reader args(bytes);
        args.u64();
        const auto config = nn::codec::read<::records::VirtualDisplayConfig>(args);
        EXPECT_EQ(std::tuple(config.width, config.height, config.driverParameter, config.driverFlag,
                             config.refreshRate, config.name),
                  std::tuple(2560u, 1440u, 110u, false, 144u, std::string("Virtual Desktop 2")));
    }
    EXPECT_TRUE(notices.empty());

    fake().script("reply 28 " + idPayload(std::nullopt));
    EXPECT_FALSE(run(views.add(1920, 1080, 60, "Desk")));
    settle();
    EXPECT_EQ(overlays, 2);
    EXPECT_EQ(
        notices,
        std::vector<std::string>{
            "error: Failed to add desktop, please try again: Exception: Failed to add virtual display"});
    // Nonsense from a screen never reaches the driver.
    const int before = fake().calls();
    EXPECT_FALSE(run(views.add(0, 1080, 60, "Desk")));
    EXPECT_EQ(callsSince(before), std::vector<int>{});
}

TEST_F(DeviceServices, TheAddFlowOpensItsScreen) {
    start();
    QStringList pushed;
    auto watch = QObject::connect(&nvx::AppRouter::instance(), &nvx::AppRouter::pushRequested,
                                  [&](const QString& screen) { pushed << screen; });
    virtualDisplays->startAddVirtualDisplayFlow();
    EXPECT_EQ(pushed, QStringList{"AddVirtualDisplays"});
    QObject::disconnect(watch);
}

}  // namespace
}  // namespace device_tests
