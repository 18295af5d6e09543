// The custom setup and the saved setups on the scriptable library: monitor changes as the
// renderer hears them, clones, the saved layouts' store, and the views that drive them.
#include "advanced_setup_fixture.hpp"
#include "models/refresh_rate.hpp"
#include "models/saved_setups_model.hpp"

namespace device_tests {
namespace {

using nn::Fps;
using nn::Resolution;
using nn::ServerMessage;

nn::RenderingWindow withProperties(nn::RenderingWindow window, bool enabled, Resolution resolution, Fps fps) {
    window.properties = {enabled, resolution, fps};
    return window;
}

TEST(MonitorLines, ShowSizeRateAndCaptureSettings) {
    EXPECT_EQ(nvx::monitorSummary(monitor(5, "Left")).toStdString(),
              "1920x1080 @60.0Hz ( Rendering: 1080p @60Hz ) \u270E");
    EXPECT_EQ(nvx::monitorSummary(
                  withProperties(monitor(5, "Left", 2560, 1440, 143.9), true, Resolution::R4320p, Fps::F120))
                  .toStdString(),
              "2560x1440 @143.9Hz ( Rendering: 4320p @120Hz ) \u270E");
    EXPECT_EQ(nvx::refreshRateText(59.94).toStdString(), "59.94");
    const QStringList resolutions{"480p", "720p", "1080p", "1440p", "2160p", "4320p", "Captured"};
    for (int i = 0; i < resolutions.size(); ++i) {
        EXPECT_EQ(nvx::resolutionLabel(static_cast<Resolution>(i)), resolutions[i]);
        EXPECT_EQ(nvx::resolutionFromLabel(resolutions[i]), static_cast<Resolution>(i));
    }
    const QStringList rates{"30", "60", "75", "90", "120"};
    for (int i = 0; i < rates.size(); ++i) EXPECT_EQ(nvx::fpsFromLabel(rates[i]), static_cast<Fps>(i));
    EXPECT_EQ(nvx::resolutionFromLabel("R1080p"), std::nullopt);
    EXPECT_EQ(nvx::fpsFromLabel("144"), std::nullopt);
}

// Each change is in the list before it is sent; on → Activate, off → Deactivate, and a change of
// the capture settings sends the message of the monitor's current state with the new settings.
TEST_F(AdvancedSetup, EachMonitorChangeIsStoredThenSentWithTheChangedWindow) {
    const auto glassesDisplay = monitor(1, "Glasses"), left = monitor(5, "Left"), right = monitor(6, "Right");
    startWith({glassesDisplay, left, right});
    auto views = makeViews();
    struct Step {
        const char* what;
        QVariantMap changes;
        nn::RenderingWindowProperties expected;
        bool activate;
    };
    const std::vector<Step> steps{
        {"switched on", {{"enabled", true}}, {true, Resolution::R1080p, Fps::F60}, true},
        {"fps while on", {{"fps", "120"}}, {true, Resolution::R1080p, Fps::F120}, true},
        {"switched off", {{"enabled", false}}, {false, Resolution::R1080p, Fps::F120}, false},
        {"4320p while off", {{"resolution", "4320p"}}, {false, Resolution::R4320p, Fps::F120}, false},
        {"on again", {{"enabled", true}}, {true, Resolution::R4320p, Fps::F120}, true},
    };
    for (const auto& step : steps) {
        const int from = fake().calls();
        ASSERT_TRUE(views->updateProperty(5, step.changes)) << step.what;
        const auto changed = withProperties(left, step.expected.enabled, step.expected.capture_resolution,
                                            step.expected.capture_fps);
        // The list holds the new settings at once, before anything reached the renderer.
        EXPECT_EQ(native->monitors()[1], changed) << step.what;
        settle();
        const ServerMessage expected =
            step.activate ? ServerMessage::activate(changed) : ServerMessage::deactivate(changed);
        EXPECT_EQ(sentSince(from), std::vector<ServerMessage>{expected}) << step.what;
    }
    EXPECT_EQ(native->monitors()[2], right) << "the other monitor is left alone";
    const auto shown = views->monitors();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].toMap()["summary"].toString().toStdString(),
              "1920x1080 @60.0Hz ( Rendering: 4320p @120Hz ) \u270E");
    EXPECT_EQ(shown[1].toMap()["resolutionLabel"].toString(), "1080p");

    // Names that are no choice, and windows that are not shown, change and send nothing.
    const int from = fake().calls();
    EXPECT_FALSE(views->updateProperty(5, {{"resolution", "1081p"}}));
    EXPECT_FALSE(views->updateProperty(5, {{"fps", "144"}}));
    EXPECT_FALSE(views->updateProperty(1, {{"enabled", false}}));  // the glasses' own display
    settle();
    EXPECT_TRUE(sentSince(from).empty());
}

TEST_F(AdvancedSetup, AMonitorThatLeftTheListIsReportedAndStillSent) {
    const auto gone = monitor(9, "Gone");
    startWith({monitor(1, "Glasses"), monitor(5, "Left")});
    auto views = makeViews();
    const int from = fake().calls();
    run(views->updateProperty(gone, false, std::nullopt, Resolution::R720p));
    EXPECT_NE(log().find("Rendering window not found"), std::string::npos) << log();
    const auto changed = withProperties(gone, false, Resolution::R720p, Fps::F60);
    EXPECT_EQ(sentSince(from), std::vector<ServerMessage>{ServerMessage::deactivate(changed)});
    EXPECT_EQ(native->monitors().size(), 2u);
}

// A clone asks for a display of the monitor's size and whole rate, named after it; a failure is
// shown with its reason, and the overlay closes either way.
TEST_F(AdvancedSetup, CloningAMonitorAsksForItsSizeAndRateUnderTheOverlay) {
    const auto dell = monitor(5, "Dell", 2560, 1440, 143.9);
    const auto made = monitor(41, "Dell 2", 2560, 1440, 143);
    struct Case {
        const char* what;
        std::string script;
        std::vector<std::string> notices;
    };
    const std::vector<Case> cases{
        {"added",
         "reply 28 " + idPayload(41) + "\nreply 43 " +
             windowsPayload({monitor(1, "Glasses"), dell, monitor(6, "Dell 1"), made}),
         {}},
        {"no id",
         "reply 28 " + idPayload(std::nullopt),
         {"error: Failed to copy monitor, try again: Exception: Failed to add virtual display"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startWith({monitor(1, "Glasses"), dell, monitor(6, "Dell 1")}, c.script);
        auto views = makeViews();
        notices.clear();
        shownOverlays.clear();
        ASSERT_TRUE(views->copyMonitor(5));
        ASSERT_TRUE(spin([&] {
            return shownOverlays.size() == 1u && !nvx::UI::instance().isDialogOpen(shownOverlays[0]);
        })) << "the overlay stays open";
        settle();
        const auto bytes = fake().call_args(lastCallOf(kAddVirtualDisplay));
        records::wire::Reader args(bytes);
        args.u64();
        const auto config = nn::codec::read<::records::VirtualDisplayConfig>(args);
        EXPECT_EQ(std::tuple(config.width, config.height, config.driverParameter, config.driverFlag,
                             config.refreshRate, config.name),
                  std::tuple(2560u, 1440u, 110u, false, 143u, std::string("Dell 2")));
        EXPECT_EQ(notices, c.notices);
        EXPECT_TRUE(logged("Copying Monitor"));
        if (c.notices.empty()) {
            EXPECT_EQ(arSpace.sent, std::vector<ServerMessage>{ServerMessage::activate(made)});
        } else {
            EXPECT_TRUE(logged("Error copying monitor: Exception: Failed to add virtual display")) << log();
        }
        // The next case starts from fresh services.
        views.reset();
        settle();
        nvx::ServiceRegistry::instance().clear();
        auto& storage = nvx::ServiceRegistry::instance().put(std::make_unique<nvx::StorageService>());
        storage.open(QString::fromStdString((logs / "preferences.json").string()));
        arSpace.sent.clear();
        fake().reset();
    }
}

TEST_F(AdvancedSetup, ALaunchUsesTheSavedLayoutWhenOneIsChosen) {
    startWith({monitor(1, "Glasses"), monitor(5, "Left")});
    auto views = makeViews();
    run(views->connectArSpace(std::nullopt));
    const nvx::SavedSetup desk{"Desk", {monitor(2, "A"), monitor(3, "B")}};
    run(views->connectArSpace(desk));
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_FALSE(launches[0].saved);
    EXPECT_TRUE(launches[1].saved);
    EXPECT_EQ(launches[1].setup, desk);
    // What the views hand back: the pair the saved setups list gave, or null.
    EXPECT_EQ(nvx::savedSetupFromVariant(QVariant()), std::nullopt);
    QVariantMap pair{{"name", "Desk"}, {"windows", QVariant::fromValue(desk.second)}};
    EXPECT_EQ(nvx::savedSetupFromVariant(pair), desk);
    EXPECT_EQ(nvx::savedSetupFromVariant(QVariantMap{{"name", "Desk"}, {"windows", 3}}), std::nullopt);
}

// --- the saved layouts' store

TEST_F(AdvancedSetup, SavedLayoutsAreListedInTheStoresOrderAndDeletedByName) {
    startWith({monitor(1, "Glasses")});
    const std::vector<nn::RenderingWindow> desk{monitor(2, "A"), monitor(3, "B", 2560, 1440),
                                                monitor(4, "C")};
    fake().script("reply 8 " + setupsPayload({{"Desk", 3}, {"Empty", 0}}) + "\nreply 9 " +
                  windowsPayload(desk) + "\nreply 9 " + windowsPayload({}));
    auto model = std::make_unique<nvx::SavedSetupsModel>();
    EXPECT_FALSE(model->loaded());
    const int from = fake().calls();
    run(model->refreshAsync());
    EXPECT_TRUE(model->loaded());
    ASSERT_EQ(model->setups().size(), 2u);
    EXPECT_EQ(model->setups()[0], (nvx::SavedSetup{"Desk", desk}));
    EXPECT_EQ(model->setups()[1], (nvx::SavedSetup{"Empty", {}}));
    const auto rows = model->setupsList();
    EXPECT_EQ(rows[0].toMap()["title"].toString(), "Desk (3 monitors)");
    EXPECT_EQ(rows[0].toMap()["subtitle"].toString(), "- 2 - 1920x1080\n- 3 - 2560x1440\n- 4 - 1920x1080");
    EXPECT_EQ(rows[1].toMap()["title"].toString(), "Empty (0 monitors)");
    EXPECT_EQ(rows[1].toMap()["subtitle"].toString(), "");
    EXPECT_EQ(callsSince(from), (std::vector<int>{kSetupsLoad, kSetupsGetAll, kSetupsGetRenderingWindows,
                                                  kSetupsGetRenderingWindows}));

    // Deleting reuses the store handle and lists again.
    fake().script("reply 8 " + setupsPayload({{"Empty", 0}}) + "\nreply 9 " + windowsPayload({}));
    const int before = fake().calls();
    run(model->removeAsync("Desk"));
    EXPECT_EQ(callsSince(before),
              (std::vector<int>{kSetupsRemove, kSetupsGetAll, kSetupsGetRenderingWindows}));
    const auto removeArgs = fake().call_args(before);
    records::wire::Reader args(removeArgs);
    args.u64();
    EXPECT_EQ(args.string(), "Desk");
    ASSERT_EQ(model->setups().size(), 1u);
    EXPECT_EQ(model->setups()[0].first, "Empty");

    // The store lives as long as the screen's model.
    EXPECT_EQ(fake().live("ArSpaceDisplaySetupManager"), 1);
    model.reset();
    settle();
    EXPECT_EQ(fake().live("ArSpaceDisplaySetupManager"), 0);
}

TEST_F(AdvancedSetup, AFailedListingKeepsWhatWasShown) {
    startWith({monitor(1, "Glasses")});
    fake().script("reply 8 " + setupsPayload({{"Desk", 1}}) + "\nreply 9 " +
                  windowsPayload({monitor(2, "A")}) + "\nreply 8 " + errorPayload("store unreadable"));
    nvx::SavedSetupsModel model;
    run(model.refreshAsync());
    EXPECT_THROW(run(model.refreshAsync()), std::exception);
    ASSERT_EQ(model.setups().size(), 1u);
    EXPECT_EQ(model.setups()[0].first, "Desk");
}

// --- the views

TEST_F(AdvancedSetup, ALibraryThatSaysItPicksTargetsGetsNoPickButtons) {
    // The build's flags hold whatever the library says of itself.
    startWith({monitor(1, "Glasses")}, "capabilities 1");
    showSetup();
    ASSERT_TRUE(find("noMonitors")->isVisible());
    EXPECT_FALSE(find("pickTargetButton", find("noMonitors"))->isVisible());
    EXPECT_FALSE(find("pickTargetButton", find("arSpaceButtons"))->isVisible());
}

TEST_F(AdvancedSetup, WithOnlyTheGlassesDisplayTheSetupOffersToAddOrPick) {
    startWith({monitor(1, "Glasses")});
    showSetup();
    auto* empty = find("noMonitors");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_FALSE(find("monitorItems")->isVisible());
    EXPECT_EQ(text(find("addFirstDesktopButton")), "Add Your First Desktop");
    EXPECT_EQ(text(find("pickTargetButton", empty)), "Pick a Target");
    // Never in this build.
    EXPECT_FALSE(find("pickTargetButton", empty)->isVisible());
    EXPECT_FALSE(find("pickTargetButton", find("arSpaceButtons"))->isVisible());
    bool hasText = false;
    for (auto* label : window->findChildren<QQuickItem*>())
        hasText = hasText || text(label) == "Please add a Virtual display or pick a target";
    EXPECT_TRUE(hasText);
    QStringList pushed;
    auto watch = QObject::connect(&nvx::AppRouter::instance(), &nvx::AppRouter::pushRequested,
                                  [&](const QString& screen) { pushed << screen; });
    click(find("addFirstDesktopButton"));
    QObject::disconnect(watch);
    EXPECT_EQ(pushed, QStringList{"AddVirtualDisplays"});
}

TEST_F(AdvancedSetup, TheSwitchAndTheDropdownsOfATileSendTheirChanges) {
    startWith({monitor(1, "Glasses"), monitor(5, "Left"), monitor(6, "Right", 2560, 1440, 143.9)});
    showSetup();
    auto tiles = findAll("monitorItem");
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(text(find("monitorName", tiles[0])), "Left");
    EXPECT_EQ(text(find("monitorSummary", tiles[1])).toStdString(),
              "2560x1440 @143.9Hz ( Rendering: 1080p @60Hz ) \u270E");
    EXPECT_FALSE(find("captureSelector", tiles[1])->isVisible());

    int from = fake().calls();
    click(find("enabledSwitch", tiles[1]));
    EXPECT_TRUE(native->monitors()[2].properties.enabled);
    auto sent = sentSince(from);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, ServerMessage::Kind::Activate);

    // Opened by a tap on its line; the resolution's choice goes out with the window.
    click(find("monitorSummary", tiles[1]));
    ASSERT_TRUE(find("captureSelector", tiles[1])->isVisible());
    auto* resolutions = find("resolutionDropdown", tiles[1]);
    EXPECT_EQ(resolutions->property("displayText").toString(), "1080p");
    EXPECT_EQ(resolutions->property("count").toInt(), 7);
    EXPECT_EQ(find("fpsDropdown", tiles[1])->property("count").toInt(), 5);
    from = fake().calls();
    QMetaObject::invokeMethod(resolutions, "activated", Q_ARG(int, 5));
    settle();
    EXPECT_EQ(native->monitors()[2].properties.capture_resolution, Resolution::R4320p);
    sent = sentSince(from);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].window, native->monitors()[2]);
    // The tile is the same one, still open, and shows the new setting.
    EXPECT_TRUE(find("captureSelector", tiles[1])->isVisible());
    EXPECT_EQ(text(find("monitorSummary", tiles[1])).toStdString(),
              "2560x1440 @143.9Hz ( Rendering: 4320p @60Hz ) \u270E");

    // Off again: Deactivate, and the switch follows the list.
    from = fake().calls();

    click(find("enabledSwitch", tiles[1]));
    EXPECT_FALSE(find("enabledSwitch", tiles[1])->property("checked").toBool());
    sent = sentSince(from);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, ServerMessage::Kind::Deactivate);
}

TEST_F(AdvancedSetup, ASavedLayoutIsChosenFromItsScreenLaunchedAndCleared) {
    const std::vector<nn::RenderingWindow> desk{monitor(2, "A"), monitor(3, "B"), monitor(4, "C")};
    startWith({monitor(1, "Glasses"), monitor(5, "Left")},
              "reply 8 " + setupsPayload({{"Desk", 3}}) + "\nreply 9 " + windowsPayload(desk));
    showSetup();
    auto* stackView = find<QQuickItem>("testStack");
    EXPECT_EQ(text(find("setupTitle")), "No display setup");
    EXPECT_EQ(text(find("setupSubtitle")), "Select a saved display setup");

    click(find("setupTitle"));
    ASSERT_TRUE(spin([&] { return stackView->property("depth").toInt() == 2; }));
    ASSERT_TRUE(
        spin([&] { return !findAll("savedSetupCard").empty() && !stackView->property("busy").toBool(); }));
    auto cards = findAll("savedSetupCard");
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(text(find("savedSetupTitle", cards[0])), "Desk (3 monitors)");
    EXPECT_EQ(text(find("savedSetupSubtitle", cards[0])),
              "- 2 - 1920x1080\n- 3 - 1920x1080\n- 4 - 1920x1080");
    click(find("savedSetupTitle", cards[0]));
    ASSERT_TRUE(spin(
        [&] { return stackView->property("depth").toInt() == 1 && !stackView->property("busy").toBool(); }));
    EXPECT_EQ(text(find("setupTitle")), "Display Setup: Desk");
    EXPECT_EQ(text(find("setupSubtitle")), "Desktops: 3");

    click(find("connectArSpaceButton"));
    ASSERT_TRUE(spin([&] { return launches.size() == 1u; }));
    EXPECT_TRUE(launches[0].saved);
    EXPECT_EQ(launches[0].setup, (nvx::SavedSetup{"Desk", desk}));

    // While one is chosen the row opens nothing; the red button clears it.
    click(find("setupTitle"));
    EXPECT_EQ(stackView->property("depth").toInt(), 1);
    click(find("setupTrailingButton"));
    EXPECT_EQ(text(find("setupTitle")), "No display setup");
    click(find("connectArSpaceButton"));
    ASSERT_TRUE(spin([&] { return launches.size() == 2u; }));
    EXPECT_FALSE(launches[1].saved);
}

TEST_F(AdvancedSetup, LeavingTheSetupForgetsTheChosenLayout) {
    startWith({monitor(1, "Glasses"), monitor(5, "Left")},
              "reply 8 " + setupsPayload({{"Desk", 1}}) + "\nreply 9 " + windowsPayload({monitor(2, "A")}));
    showSetup();
    auto* stackView = find<QQuickItem>("testStack");
    click(find("setupTitle"));
    ASSERT_TRUE(
        spin([&] { return !findAll("savedSetupCard").empty() && !stackView->property("busy").toBool(); }));
    click(find("savedSetupTitle", findAll("savedSetupCard").front()));
    ASSERT_TRUE(spin(
        [&] { return stackView->property("depth").toInt() == 1 && !stackView->property("busy").toBool(); }));
    ASSERT_EQ(text(find("setupTitle")), "Display Setup: Desk");

    // To basic mode and back.
    auto* loader = find<QQuickItem>("setupLoader");
    loader->setProperty("active", false);
    settle();
    loader->setProperty("active", true);
    settle();
    EXPECT_EQ(text(find("setupTitle")), "No display setup");
    click(find("connectArSpaceButton"));
    ASSERT_TRUE(spin([&] { return launches.size() == 1u; }));
    EXPECT_FALSE(launches[0].saved);
}

TEST_F(AdvancedSetup, TheSavedSetupsScreenShowsTheEmptyTextAfterDeletingTheLast) {
    startWith({monitor(1, "Glasses"), monitor(5, "Left")},
              "reply 8 " + setupsPayload({{"Desk", 1}}) + "\nreply 9 " + windowsPayload({monitor(2, "A")}) +
                  "\nreply 8 " + setupsPayload({}));
    showSetup();
    auto* stackView = find<QQuickItem>("testStack");
    click(find("setupTitle"));
    ASSERT_TRUE(
        spin([&] { return !findAll("savedSetupCard").empty() && !stackView->property("busy").toBool(); }));
    EXPECT_FALSE(find("noSavedSetups")->isVisible());
    click(findAll("deleteSetupButton").front());
    ASSERT_TRUE(spin([&] { return find("noSavedSetups")->isVisible(); }));
    EXPECT_EQ(text(find("noSavedSetups")),
              "No saved setups, save a setup from ArSpace menu to see them here");
    EXPECT_TRUE(findAll("savedSetupCard").empty());
    EXPECT_GE(lastCallOf(kSetupsRemove), 0);
}

}  // namespace
}  // namespace device_tests
