// The device and monitor service on the scriptable library: start-up, the monitor refresh,
// hot-plug, the two watches that reset the selection and stop the renderer, the remembered
// glasses display, picked targets and the device loaders.
#include "device_fixture.hpp"

namespace device_tests {
namespace {

using nn::RenderingWindow;

TEST_F(DeviceServices, StartUpMakesTheObjectsInOrderThenListensAndLists) {
    const auto a = monitor(101, "Left"), b = monitor(102, "Right");
    const auto pair = glasses("usb:1", 0x0424);
    start("reply 12 " + devicesPayload({pair}) + "\nreply 43 " + windowsPayload({a, b}));
    EXPECT_EQ(callsSince(0),
              (std::vector<int>{kGlassesNew, kVirtualDisplayNew, kVidraNew, kArBridgeNew, kFusionEvents,
                                kHotPlug, kGetConnectedDevices, kGetRenderingWindows}));
    EXPECT_EQ(native->arDevices(), std::vector<nn::ArDevice>{pair});
    EXPECT_EQ(native->monitors(), (std::vector<RenderingWindow>{a, b}));
    EXPECT_EQ(native->arSpaceRenderingWindows()(), native->monitors());  // none selected: all of them
    EXPECT_TRUE(native->virtualDisplay().has_value());
    EXPECT_TRUE(logged("Refreshed Available Monitors: 101: OUT-101 - Left, 102: OUT-102 - Right")) << log();
}

TEST_F(DeviceServices, AFailingObjectFailsStartUp) {
    fake().script("reply 18 " + errorPayload("no picker"));
    auto& registry = nvx::ServiceRegistry::instance();
    auto& service = registry.put(std::make_unique<nvx::NativeService>());
    EXPECT_ANY_THROW(run(service.init(arSpace)));
    EXPECT_EQ(callsSince(0), (std::vector<int>{kGlassesNew, kVirtualDisplayNew, kVidraNew}));
}

TEST_F(DeviceServices, ARefreshKeepsTheUsersCaptureSettingsByIdAndTakesTheRestFresh) {
    auto kept = monitor(101, "Left"), gone = monitor(102, "Right");
    start("reply 43 " + windowsPayload({kept, gone}));
    kept.properties = {true, nn::Resolution::R2160p, nn::Fps::F120};
    native->updateRenderingWindow(kept);
    EXPECT_TRUE(logged("Updated rendering window: 101"));

    // The same monitor moved and resized, the other one unplugged, a new one plugged in.
    auto moved = monitor(101, "Left (moved)", 2560, 1440, 144);
    moved.x = -2560;
    const auto added = monitor(103, "New");
    fake().script("reply 43 " + windowsPayload({added, moved}));
    run(native->refreshAvailableMonitors());

    auto expectedMoved = moved;
    expectedMoved.properties = kept.properties;
    EXPECT_EQ(native->monitors(), (std::vector<RenderingWindow>{added, expectedMoved}));
}

TEST_F(DeviceServices, ADisplayChangeIsLoggedAndRefreshesTheMonitors) {
    start();
    const int before = fake().calls();
    fake().script("reply 43 " + windowsPayload({monitor(7, "Seven")}));
    native->onScreenEvent("display-added");
    settle();
    EXPECT_TRUE(logged("Screen Event: display-added"));
    EXPECT_EQ(callsSince(before), std::vector<int>{kGetRenderingWindows});
    EXPECT_EQ(native->monitors().size(), 1u);
}

TEST_F(DeviceServices, UnpluggingTheChosenGlassesResetsThemAndStopsTheRenderer) {
    const auto chosen = glasses("usb:1", 0x0424), other = glasses("usb:2", 0x0428);
    const auto display = monitor(5, "Glasses");
    start("reply 43 " + windowsPayload({display}));
    run(native->loadVirtualGlasses());
    native->selectedDevice.set(chosen);
    native->selectedDisplay.set(display);
    arSpace.connected.set(true);
    EXPECT_EQ(arSpace.stops, 0);

    // A new list replaces the whole one: the virtual device loaded before is gone too.
    fake().script("item 14 " + devicesPayload({other}));
    settle();
    EXPECT_EQ(native->arDevices(), std::vector<nn::ArDevice>{other});
    EXPECT_EQ(native->selectedDevice(), std::nullopt);
    EXPECT_EQ(arSpace.stops, 1);
    EXPECT_TRUE(logged("Selected device is not in the list, resetting")) << log();
    EXPECT_TRUE(logged("Stopping ArSpace: SelectedMonitor: true, SelectedDevice: false")) << log();

    // A list that still has the chosen glasses keeps them.
    native->selectedDevice.set(other);
    fake().script("item 14 " + devicesPayload({chosen, other}));
    settle();
    EXPECT_EQ(native->selectedDevice(), other);
    EXPECT_EQ(arSpace.stops, 1);
}

TEST_F(DeviceServices, WhenTheGlassesDisplayVanishesItIsResetAndTheRendererStops) {
    const auto display = monitor(5, "Glasses"), desk = monitor(6, "Desk");
    start("reply 43 " + windowsPayload({display, desk}));
    native->selectedDevice.set(glasses("usb:1", 0x0424));
    native->selectedDisplay.set(display);
    EXPECT_EQ(native->arSpaceRenderingWindows()(), std::vector<RenderingWindow>{desk});
    arSpace.connected.set(true);

    fake().script("reply 43 " + windowsPayload({desk}));
    run(native->refreshAvailableMonitors());
    EXPECT_EQ(native->selectedDisplay(), std::nullopt);
    EXPECT_EQ(native->arSpaceRenderingWindows()(), std::vector<RenderingWindow>{desk});
    EXPECT_EQ(arSpace.stops, 1);
    EXPECT_TRUE(logged("Selected monitor is not in the list, resetting")) << log();
    EXPECT_TRUE(logged("Stopping ArSpace: SelectedMonitor: false, SelectedDevice: true")) << log();
}

TEST_F(DeviceServices, ARendererThatConnectsWithoutGlassesIsStopped) {
    start();
    native->selectedDisplay.set(std::nullopt);
    arSpace.connected.set(true);
    EXPECT_EQ(arSpace.stops, 1);
    EXPECT_TRUE(logged("Stopping ArSpace: SelectedMonitor: false, SelectedDevice: false")) << log();
    arSpace.connected.set(false);  // a renderer that is not connected is left alone
    native->selectedDevice.set(glasses("usb:1", 1));
    native->selectedDevice.set(std::nullopt);
    EXPECT_EQ(arSpace.stops, 1);

    // A display that is no monitor, chosen while the renderer runs: reset, and one stop.
    native->selectedDevice.set(glasses("usb:1", 1));
    arSpace.connected.set(true);
    EXPECT_EQ(arSpace.stops, 2);  // no display yet
    native->selectedDisplay.set(monitor(99, "Gone"));
    EXPECT_EQ(native->selectedDisplay(), std::nullopt);
    EXPECT_EQ(arSpace.stops, 3);
    EXPECT_EQ(countLines("Stopping ArSpace: SelectedMonitor: false, SelectedDevice: true"), 2) << log();
}

TEST_F(DeviceServices, TheGlassesDisplayIsRememberedPerModel) {
    const auto a = monitor(5, "A"), b = monitor(6, "B");
    const auto pair = glasses("usb:1", 0x0424);
    start("reply 43 " + windowsPayload({a, b}));
    auto& storage = nvx::service<nvx::StorageService>();

    // Nothing stored: the selection stays as it is.
    native->selectedDisplay.set(a);
    native->loadSelectedDisplayForGlasses(pair);
    EXPECT_EQ(native->selectedDisplay(), a);

    native->setSelectedDisplayForGlasses(pair, b);
    EXPECT_EQ(storage.store().value("glasses_1060").toLongLong(), 6);
    EXPECT_EQ(native->selectedDisplay(), b);
    native->selectedDisplay.set(std::nullopt);
    native->loadSelectedDisplayForGlasses(pair);
    EXPECT_EQ(native->selectedDisplay(), b);

    // A stored id that is no longer a monitor selects none.
    storage.setSelectedDisplayId(0x0424, 99);
    native->loadSelectedDisplayForGlasses(pair);
    EXPECT_EQ(native->selectedDisplay(), std::nullopt);

    // Choosing none forgets the model's display.
    native->setSelectedDisplayForGlasses(pair, std::nullopt);
    EXPECT_FALSE(storage.store().contains("glasses_1060"));
    EXPECT_EQ(native->selectedDisplay(), std::nullopt);
}

TEST_F(DeviceServices, DisconnectingGoesHomeAndClearsTheSelectionAfterwards) {
    const auto display = monitor(5, "Glasses");
    start("reply 43 " + windowsPayload({display}));
    QStringList screens;
    auto watch = QObject::connect(&nvx::AppRouter::instance(), &nvx::AppRouter::goRequested,
                                  [&](const QString& screen, bool animated) {
                                      screens << screen;
                                      EXPECT_FALSE(animated);
                                  });
    const auto pair = glasses("usb:1", 1);
    native->selectedDevice.set(pair);
    native->selectedDisplay.set(display);
    native->disconnectDevice(pair);
    EXPECT_EQ(screens, QStringList{"HomeView"});
    EXPECT_TRUE(native->selectedDevice().has_value());  // not before the next frame
    spin([&] { return !native->selectedDevice(); });
    EXPECT_EQ(native->selectedDevice(), std::nullopt);
    EXPECT_EQ(native->selectedDisplay(), std::nullopt);
    EXPECT_TRUE(logged("Disconnecting Device XREAL Air"));
    QObject::disconnect(watch);
}

std::string targetPayload(std::uint32_t id, const std::string& title,
                          std::optional<std::pair<std::uint32_t, std::uint32_t>> size,
                          std::optional<std::pair<std::uint32_t, std::uint32_t>> position) {
    return payload([&](records::wire::Writer& w) {
        w.boolean(true);
        nn::codec::write(w, nn::Target{id, title, size, position, true});
    });
}

TEST_F(DeviceServices, APickedTargetBecomesAWindowThatTheRendererShows) {
    start();
    fake().script("reply 20 " + targetPayload(77, "Editor", std::nullopt, std::nullopt) + "\nreply 20 " +
                  targetPayload(78, "Game", std::pair{1280u, 720u}, std::pair{10u, 20u}));
    run(native->pickTarget());
    run(native->pickTarget());
    settle();
    ASSERT_EQ(native->pickedTargets().size(), 2u);
    const auto& editor = native->pickedTargets()[0];
    EXPECT_EQ(editor.id, 77u);
    EXPECT_EQ(editor.name, "Editor");
    EXPECT_EQ(editor.friendly_name, "Editor");
    EXPECT_EQ(std::pair(editor.x, editor.y), std::pair(0, 0));
    EXPECT_EQ(std::pair(editor.width, editor.height), std::pair(1920u, 1080u));
    EXPECT_EQ(editor.scale_factor, 1.0);
    EXPECT_EQ(editor.window_type.kind, nn::RenderingWindowType::Kind::PickedTarget);
    EXPECT_EQ(editor.properties, (nn::RenderingWindowProperties{true, nn::Resolution::R1080p, nn::Fps::F60}));
    const auto& game = native->pickedTargets()[1];
    EXPECT_EQ(std::pair(game.x, game.y), std::pair(10, 20));
    EXPECT_EQ(std::pair(game.width, game.height), std::pair(1280u, 720u));
    ASSERT_EQ(arSpace.sent.size(), 2u);
    EXPECT_EQ(arSpace.sent[0], nn::ServerMessage::activate(editor));
    // Picked targets are not among what the renderer may show (the capability is off).
    EXPECT_TRUE(native->arSpaceRenderingWindows()().empty());

    // A cancelled picker changes nothing.
    run(native->pickTarget());
    EXPECT_EQ(native->pickedTargets().size(), 2u);
    EXPECT_EQ(arSpace.sent.size(), 2u);
}

TEST_F(DeviceServices, ALibraryThatSaysItPicksTargetsLeavesThemOutOfWhatTheRendererMayShow) {
    // The build's flags hold whatever the library says of itself.
    start("capabilities 1");
    const auto glasses = monitor(1, "Glasses"), desk = monitor(2, "Desk");
    native->monitors.set({glasses, desk});
    native->selectedDisplay.set(glasses);
    native->pickedTargets.set({picked(77, "Editor")});
    EXPECT_EQ(native->arSpaceRenderingWindows()(), std::vector<RenderingWindow>{desk});
}

TEST_F(DeviceServices, RemovingAPickedTargetLetsItGoAndTheRendererDropsIt) {
    start();
    const auto a = picked(77, "Editor"), b = picked(78, "Game");
    native->pickedTargets.set({a, b});
    run(native->removeRenderingWindow(a));
    EXPECT_EQ(native->pickedTargets(), std::vector<RenderingWindow>{b});
    const int call = lastCallOf(kDisposeTarget);
    ASSERT_GE(call, 0);
    const auto bytes = fake().call_args(call);
    records::wire::Reader args(bytes);
    args.u64();  // the receiver
    EXPECT_EQ(args.u32(), 77u);
    EXPECT_EQ(arSpace.sent, std::vector<nn::ServerMessage>{nn::ServerMessage::deactivate(a)});
}

TEST_F(DeviceServices, UpdatingAWindowOfNeitherListChangesNothing) {
    const auto a = monitor(5, "A");
    start("reply 43 " + windowsPayload({a}));
    native->pickedTargets.set({picked(77, "Editor")});
    EXPECT_EQ(native->getRenderingWindowIndex(a), 0);
    EXPECT_EQ(native->getRenderingWindowIndex(picked(5, "not a monitor")), -1);  // looked up by kind
    native->updateRenderingWindow(monitor(9, "Nine"));
    native->updateRenderingWindow(picked(5, "Five"));
    EXPECT_EQ(native->monitors(), std::vector<RenderingWindow>{a});
    EXPECT_EQ(native->pickedTargets(), std::vector<RenderingWindow>{picked(77, "Editor")});
    EXPECT_NE(log().find("Rendering window not found\n"), std::string::npos) << log();
}

TEST_F(DeviceServices, TheVirtualAndRemoteDevicesAreAddedOnce) {
    start();
    const auto first = run(native->loadVirtualGlasses());
    const auto second = run(native->loadVirtualGlasses());
    EXPECT_EQ(first, second);
    const auto remote = run(native->loadRemoteDevice("192.168.1.20:4242"));
    run(native->loadRemoteDevice("192.168.1.20:4242"));
    EXPECT_EQ(native->arDevices(), (std::vector<nn::ArDevice>{first, remote}));
    const auto bytes = fake().call_args(lastCallOf(kRemoteDevice));
    records::wire::Reader args(bytes);
    EXPECT_EQ(args.string(), "192.168.1.20:4242");
    EXPECT_EQ(args.string(), "Remote Device");
}

TEST_F(DeviceServices, FusionEventsAreHandedOnUnchanged) {
    start();
    std::vector<nn::FusionEvent> seen;
    auto subscription =
        native->fusionEventStream.subscribe([&](const nn::FusionEvent& e) { seen.push_back(e); });
    const std::vector<nn::FusionEvent> events{
        {nn::fusion::GlassConnected{"XREAL Air"}},
        {nn::fusion::Calibrated{true}},
        {nn::fusion::UpdateImu{{{0.f, 0.5f, 0.f, 0.8660254f}}}},
    };
    std::string script;
    for (const auto& event : events)
        script += "item 1 " + payload([&](records::wire::Writer& w) { nn::codec::write(w, event); }) + "\n";
    fake().script(script);
    settle();
    EXPECT_EQ(seen, events);
}

TEST_F(DeviceServices, AnErrorOnAStreamEndsItForGoodAndIsLogged) {
    start();
    const int before = fake().calls();
    std::vector<nn::FusionEvent> seen;
    auto subscription =
        native->fusionEventStream.subscribe([&](const nn::FusionEvent& e) { seen.push_back(e); });
    const auto event = payload(
        [](records::wire::Writer& w) { nn::codec::write(w, nn::FusionEvent{nn::fusion::Calibrated{true}}); });
    fake().script("item 14 " + errorPayload("hid gone") + "\nitem 14 " +
                  devicesPayload({glasses("usb:1", 1)}) + "\nitem 1 " + errorPayload("imu gone") +
                  "\nitem 1 " + event);
    settle();
    EXPECT_TRUE(native->arDevices().empty());  // nothing after the error
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(callsSince(before), std::vector<int>{});  // neither is opened again
    EXPECT_NE(log().find("hot-plug stream ended: NativeError(hid gone)"), std::string::npos) << log();
    EXPECT_NE(log().find("fusion events ended: NativeError(imu gone)"), std::string::npos) << log();
}

TEST_F(DeviceServices, AFailedDriverInstallIsLoggedAndReportedPlainly) {
    start("reply 66 " + errorPayload("the user said no"));
    try {
        run(native->runCommandAsAdmin());
        ADD_FAILURE() << "no error";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Failed to install drivers");
    }
    EXPECT_NE(log().find("NativeError(the user said no)"), std::string::npos) << log();
    run(native->runCommandAsAdmin());  // the default answer: it ran
}

}  // namespace
}  // namespace device_tests
