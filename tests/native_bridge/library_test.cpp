// The real companion library through the app's side of the bridge.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include "common_qov/cli_args.hpp"
#include "common_qov/persistent_init.hpp"
#include "common_qov/storage_manager.hpp"
#include "jsonio/jsonio.hpp"
#include "real_entries.hpp"
#include "records/testing/rendering_window.hpp"
#include "testsupport/temp_env.hpp"

namespace {

using namespace nuvikcore_test;

RenderingWindow native_window(std::uint32_t id, const std::string& name) {
    return records::samples::window(id)
        .named(name, "Friendly " + name)
        .at(-1920, 40)
        .sized(1920, 1080)
        .scaled(1.25)
        .display(90.0f, 59.94f, true)
        .captured({true, Resolution::R1440p, Fps::F120});
}

TEST_F(RealLib, StringifiedCliArgsReadBackByTheRendererToAnEqualRecord) {
    struct Case {
        const char* what;
        CliArgs args;
        ::records::CliArgs expected;
    };
    CliArgs full;
    full.monitor = native_window(7, "DP-1");
    full.ar_device = ArDeviceType::remote("192.168.1.5:4242");
    full.initial_rendering_monitors = {native_window(7, "DP-1"), native_window(9, "HDMI-1 \"ü\"")};
    full.initial_rendering_monitors[1].window_type = RenderingWindowType::picked_target(true);
    full.initial_rendering_monitors[1].properties = {false, Resolution::Captured, Fps::F30};
    full.ar_space_display_setup = "Desk";
    full.immersive_assets = {{"Room", "/assets/room.glb"}, {"Space", "C:\\a\\space.gltf"}};
    ::records::CliArgs full_expected;
    full_expected.monitor = native_window(7, "DP-1");
    full_expected.ar_device = ::records::ArDeviceType::remote("192.168.1.5:4242");
    full_expected.initial_rendering_monitors = {native_window(7, "DP-1"), native_window(9, "HDMI-1 \"ü\"")};
    full_expected.initial_rendering_monitors[1].window_type =
        ::records::RenderingWindowType::picked_target(true);
    full_expected.initial_rendering_monitors[1].properties = {false, ::records::Resolution::Captured,
                                                              ::records::Fps::F30};
    full_expected.ar_space_display_setup = "Desk";
    full_expected.immersive_assets = {{"Room", "/assets/room.glb"}, {"Space", "C:\\a\\space.gltf"}};

    CliArgs grid;
    grid.ar_device = ArDeviceType{ArDeviceType::Kind::XrealOne, {}};
    grid.fixed_row_column = std::pair{2, 3};
    ::records::CliArgs grid_expected;
    grid_expected.ar_device = ::records::ArDeviceType::of(::records::ArDeviceType::Kind::XrealOne);
    grid_expected.fixed_row_column = std::pair{2, 3};

    for (const Case& c : {Case{"everything set", full, full_expected}, Case{"a grid", grid, grid_expected},
                          Case{"nothing set", CliArgs{}, ::records::CliArgs{}}}) {
        SCOPED_TRACE(c.what);
        auto text = wait(api().cliArgsStringify(c.args));
        ASSERT_TRUE(text.has_value());
        auto parsed = common_qov::parse_cli_args(text);
        ASSERT_TRUE(parsed.has_value()) << *text;
        EXPECT_EQ(*parsed, c.expected) << *text;
    }
}

TEST_F(RealLib, StartUpArgumentsWithANumberThatIsNotFiniteGiveNoText) {
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        CliArgs args;
        args.initial_rendering_monitors = {native_window(1, "A"), native_window(2, "B")};
        args.initial_rendering_monitors[1].scale_factor = bad;
        EXPECT_FALSE(wait(api().cliArgsStringify(args)).has_value());
        args.initial_rendering_monitors[1].scale_factor = 1;
        args.monitor = native_window(3, "C");
        args.monitor->window_type = RenderingWindowType::display(0, static_cast<float>(bad), false);
        EXPECT_FALSE(wait(api().cliArgsStringify(args)).has_value());
    }
}

TEST_F(RealLib, ImmersiveAssetJsonIsTheRenderersAndBadTextIsANativeError) {
    ImmersiveAsset asset{"Läb \"1\"", "/home/u/.cache/assets/lab.glb"};
    auto text = api().immersiveAssetToJson(asset);
    EXPECT_EQ(text, jsonio::to_json(::records::ImmersiveAsset{asset.name, asset.path}));
    EXPECT_EQ(api().immersiveAssetFromJson(text), asset);

    for (const char* bad : {"{\"name\": \"a\"}", "[1, 2]", "{\"name\": \"a\", \"path\": \"b\"} x"}) {
        SCOPED_TRACE(bad);
        try {
            api().immersiveAssetFromJson(bad);
            ADD_FAILURE() << "accepted";
        } catch (const NativeError& error) {
            EXPECT_EQ(error.message(), jsonio::from_json<::records::ImmersiveAsset>(bad).error().text());
        }
    }
}

TEST_F(RealLib, FixedAnswersAndWithoutAnXDisplayPlainAnswersAndNothingRun) {
    testsupport::TempEnv env;
    auto log = wait(api().getLogPath());
    ASSERT_TRUE(log.has_value());
    EXPECT_EQ(std::filesystem::path(*log),
              std::filesystem::path(common_qov::storage_dir()).parent_path() / "logs");
    EXPECT_TRUE(wait(api().hasAccessibilityPermission()));
    EXPECT_TRUE(wait(api().requestAccessibilityPermission()));

    auto virtual_device = wait(api().arDeviceVirtualDevice());
    EXPECT_EQ(virtual_device.deviceType.kind, ArDeviceType::Kind::Virtual);
    auto remote = wait(api().arDeviceRemoteDevice("10.0.0.2:4242"));
    EXPECT_EQ(remote.name, "Remote Device");
    EXPECT_EQ(remote.deviceType, ArDeviceType::remote("10.0.0.2:4242"));
    EXPECT_NE(remote.id, virtual_device.id);

    // No X display: nothing can be made or picked, and each plain function says so plainly.
    const char* had_display = std::getenv("DISPLAY");
    const std::string display = had_display ? had_display : "";
    ::unsetenv("DISPLAY");
    auto vidra = wait(VidraService::newInstance(api()));
    auto displays = wait(VirtualDisplay::newInstance(api()));
    EXPECT_FALSE(wait(displays.checkDriverInstalled()));
    EXPECT_TRUE(wait(displays.getVirtualDisplayIds()).empty());
    const VirtualDisplayConfig desktop{1920, 1080, 110, false, 60, "V"};
    EXPECT_FALSE(wait(displays.addVirtualDisplay(desktop)).has_value());
    EXPECT_NO_THROW(wait(displays.removeAllVirtualDisplays()));
    EXPECT_NO_THROW(wait(displays.removeVirtualDisplay(5)));
    EXPECT_FALSE(wait(vidra.showTargetPicker()).has_value());
    EXPECT_NO_THROW(wait(vidra.disposeTarget(7)));
    if (had_display) ::setenv("DISPLAY", display.c_str(), 1);

    // The installer the app would have run elevated is never run: there is nothing to install.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(env.root());
    std::filesystem::create_directories("virtual_display_driver");
    std::ofstream("virtual_display_driver/installer.bat") << "touch ran\n";
    std::filesystem::permissions("virtual_display_driver/installer.bat", std::filesystem::perms::owner_all);
    try {
        wait(runAsAdmin(api()));
        ADD_FAILURE() << "runAsAdmin succeeded";
    } catch (const NativeError& error) {
        EXPECT_NE(error.message().find("There is no virtual-display driver to install on Linux"),
                  std::string::npos)
            << error.message();
        EXPECT_NE(error.message().find("nothing was run"), std::string::npos) << error.message();
    }
    EXPECT_FALSE(std::filesystem::exists(env.root() / "ran"));
    std::filesystem::current_path(cwd);
}

TEST_F(RealLib, SavedLayoutsAreListedAndRemovedInTheRenderersFile) {
    testsupport::TempEnv env;
    {
        auto setups = common_qov::load_display_setups();  // the renderer's own code writes the file
        auto saved = setups.update([](common_qov::ArSpaceDisplaySetup& s) {
            common_qov::ArDisplaySetupState a;
            a.rendering_window = native_window(1, "A");
            common_qov::ArDisplaySetupState b;
            b.rendering_window = native_window(2, "B");
            b.curvature = 0.5f;
            s.setups["Work"] = {a, b};
            s.setups["Cinema"] = {b};
        });
        ASSERT_TRUE(saved);
    }
    int before = live_objects();
    {
        auto manager = wait(ArSpaceDisplaySetupManager::load(api()));
        auto all = wait(manager.getAllSetups());
        EXPECT_EQ(all.keys(), (std::vector<std::string>{"Cinema", "Work"}));
        if (const auto* work = all.find("Work"))
            EXPECT_EQ(work->size(), 2u);
        else
            ADD_FAILURE() << "no Work layout";

        auto windows = wait(manager.getRenderingWindows("Work"));
        EXPECT_EQ(windows, (std::vector<RenderingWindow>{native_window(1, "A"), native_window(2, "B")}));
        EXPECT_TRUE(wait(manager.getRenderingWindows("Nothing")).empty());

        wait(manager.removeSetup("Work"));
        wait(manager.removeSetup("Nothing"));
        EXPECT_EQ(wait(manager.getAllSetups()).keys(), std::vector<std::string>{"Cinema"});
    }
    loop.run_pending();
    EXPECT_EQ(live_objects(), before) << "the manager and every setup state are released";

    auto reread = common_qov::load_display_setups();
    EXPECT_EQ(reread->setups.size(), 1u);
    EXPECT_TRUE(reread->setups.count("Cinema"));
}

TEST_F(RealLib, SavedLayoutsThatCannotBeReadAreNoLayoutsNotErrors) {
    testsupport::TempEnv env;
    // A file where the storage folder should be: nothing can be read or written there.
    const std::filesystem::path storage(common_qov::storage_dir());
    std::filesystem::create_directories(storage.parent_path());
    std::ofstream(storage) << "not a folder";
    auto manager = wait(ArSpaceDisplaySetupManager::load(api()));
    EXPECT_EQ(wait(manager.getAllSetups()).size(), 0u);
    EXPECT_TRUE(wait(manager.getRenderingWindows("Work")).empty());
    EXPECT_NO_THROW(wait(manager.removeSetup("Work")));
    EXPECT_TRUE(std::filesystem::is_regular_file(storage)) << "what was in the way is left as it was";
}

TEST_F(RealLib, HandleCountsReturnToTheirStartAfterManyCalls) {
    testsupport::TempEnv env;
    int before = live_objects();
    {
        auto glasses = wait(GlassesService::newInstance(api()));
        auto bridge = wait(ArBridgeService::newInstance(api()));
        for (int i = 0; i < 50; ++i) {
            wait(glasses.getConnectedDevices());
            EXPECT_ANY_THROW(wait(bridge.startCalibration()));  // no driver running
        }
        EXPECT_EQ(live_objects(), before + 2);
    }
    loop.run_pending();
    EXPECT_EQ(live_objects(), before);
}

TEST_F(RealLib, HeadTrackingEventsComeFromTheGlassesBridge) {
    testsupport::TempEnv env;
    auto bridge = wait(ArBridgeService::newInstance(api()));
    std::vector<FusionEvent> events;
    bool ended = false;
    auto stream = bridge.fusionEvents();  // the stream lives while someone holds it
    stream.listen([&](const FusionEvent& e) { events.push_back(e); }, {}, [&] { ended = true; });
    try {
        wait(bridge.stopCalibration());
        ADD_FAILURE() << "a calibration command without glasses was taken";
    } catch (const NativeError& error) {
        EXPECT_EQ(error.message(), "the glasses driver is not running");
    }
    // No glasses of the virtual kind can be opened: the worker reports why and ends.
    wait(bridge.startArDriver(ArDeviceType{ArDeviceType::Kind::Virtual, {}}));
    ASSERT_TRUE(loop.run_until([&] { return !events.empty(); }));
    auto* error = std::get_if<fusion::Error>(&events.front().value);
    ASSERT_NE(error, nullptr) << bridge_text(events.front());
    EXPECT_EQ(error->message.rfind("GlassesError: ", 0), 0u) << error->message;
    wait(bridge.stopArDriver());
    EXPECT_FALSE(ended) << "the stream stays open for the next driver";
}

}  // namespace

namespace {

using namespace nuvikcore_test;

// What the app never sends still gets an answer, never a crash.
TEST_F(RealLib, UnknownIdsWrongKindsAndStrangeAddressesAreRefused) {
    auto sync = reinterpret_cast<NvDispatchSyncFn>(real_entry(NV_ENTRY_DISPATCH_SYNC));
    auto alloc = reinterpret_cast<NvBufferAllocFn>(real_entry(NV_ENTRY_BUFFER_ALLOC));
    auto release = reinterpret_cast<NvFreeSyncReplyFn>(real_entry(NV_ENTRY_FREE_SYNC_REPLY));
    auto decrement =
        reinterpret_cast<NvStrongCountFn>(real_entry("nuvikcore_arc_decrement_strong_count_SocketService"));
    ASSERT_TRUE(sync && alloc && release && decrement);

    struct Case {
        std::int32_t id;
        std::vector<std::uint8_t> args;
        const char* message;
    };
    for (const Case& c :
         {Case{999, {}, "unknown function id 999"},
          Case{nuvikcore::fn::initApp, {}, "called with the wrong kind of call"},
          Case{nuvikcore::fn::ImmersiveAsset_fromJson, {0xff, 0xff, 0xff, 0x7f}, "bad arguments"}}) {
        SCOPED_TRACE(c.id);
        auto* buffer = alloc(8);
        std::copy(c.args.begin(), c.args.end(), buffer);
        NvSyncReply reply = sync(c.id, buffer, 8, static_cast<std::int32_t>(c.args.size()));
        ASSERT_GT(reply.length, 0);
        EXPECT_EQ(reply.bytes[0], NV_ACTION_PANIC);
        std::string text(reinterpret_cast<const char*>(reply.bytes) + 5,
                         static_cast<std::size_t>(reply.length - 5));
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        release(reply);
    }

    int before = live_objects();
    decrement(0x1234);  // no object there
    EXPECT_EQ(live_objects(), before);
}

}  // namespace
