// The bridge against the scriptable library, loaded through the same dynamic loading as the app.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fake_control.hpp"
#include "nuvik_native/native_lib.hpp"
#include "nuvik_native/records.hpp"
#include "testsupport/build_tree.hpp"
#include "testsupport/temp_env.hpp"

namespace {

using namespace nuvik_native;
using namespace nuvik_native::fake_support;

class Bridge : public ::testing::Test {
  protected:
    void SetUp() override {
        fake().reset();
        auto ready = lib.init(loop, fake_options());
        ASSERT_TRUE(loop.run_until([&] { return ready.is_ready(); }));
        ready.get();
    }
    void TearDown() override {
        fake().wait_idle();
        loop.run_pending();
        EXPECT_EQ(fake().faults(), 0);
        EXPECT_EQ(fake().open_buffers(), 0);
    }

    template <class T>
    T wait(const Async<T>& result) {
        EXPECT_TRUE(loop.run_until([&] { return result.is_ready(); })) << "no reply";
        return result.get();
    }
    // Lets every reply and item posted so far reach the loop.
    void settle() {
        fake().wait_idle();
        loop.run_pending();
    }

    ManualLoop loop;
    NativeLib lib;
};

TEST_F(Bridge, InitChecksTheBuildThenRunsInitAppAndRefusesASecondInit) {
    EXPECT_TRUE(lib.is_initialised());
    ASSERT_EQ(fake().calls(), 1);
    EXPECT_EQ(fake().call_id(0), nuvikcore::fn::initApp);
    EXPECT_TRUE(lib.location().by_path);

    auto again = lib.init(loop, fake_options());
    ASSERT_TRUE(again.is_ready());
    EXPECT_THROW(again.get(), NativeStateError);
}

TEST(BridgeInit, CallsBeforeInitFailAtOnce) {
    NativeLib lib;
    try {
        lib.api();
        FAIL();
    } catch (const NativeStateError& error) {
        EXPECT_STREQ(error.what(), kNotInitialised);
    }
}

TEST(BridgeInit, TheTypedFunctionsRefuseToRunBeforeTheAppsBridgeIsReady) {
    EXPECT_THROW(getLogPath(), NativeStateError);
    EXPECT_THROW(GlassesService::newInstance(), NativeStateError);
    EXPECT_THROW(immersive_asset::toJson({"a", "b"}), NativeStateError);
}

TEST(BridgeInit, AMissingEntryFailsOnlyTheUseThatNeedsItAndSaysWhichLibrary) {
    ManualLoop loop;
    NativeLib lib;
    auto folder = std::string(NV_FAKE_LIB_DIR) + "-partial";
    auto ready = lib.init(loop, fake_options(folder));
    ASSERT_TRUE(loop.run_until([&] { return ready.is_ready(); }));
    ready.get();

    auto display = VirtualDisplay::newInstance(lib.api());
    ASSERT_TRUE(loop.run_until([&] { return display.is_ready(); }));
    try {
        display.get();
        FAIL();
    } catch (const NativeCallError& error) {
        std::string text = error.what();
        EXPECT_NE(text.find("nuvikcore_arc_increment_strong_count_VirtualDisplay"), std::string::npos)
            << text;
        EXPECT_NE(text.find(folder + "/" + kLibraryFileName), std::string::npos) << text;
    }
    auto glasses = GlassesService::newInstance(lib.api());
    ASSERT_TRUE(loop.run_until([&] { return glasses.is_ready(); }));
    EXPECT_TRUE(glasses.get().handle());
}

TEST(BridgeInit, TheStandInRunsTheScriptFileItIsGiven) {
    fake().reset();
    testsupport::TempEnv env;
    auto file = env.root() / "script.txt";
    std::ofstream(file) << "# the log folder\nreply 48 00 01 04000000 2f746d70\n";
    ::setenv("NUVIKCORE_FAKE_SCRIPT", file.c_str(), 1);
    ManualLoop loop;
    NativeLib lib;
    auto ready = lib.init(loop, fake_options());
    ::unsetenv("NUVIKCORE_FAKE_SCRIPT");
    ASSERT_TRUE(loop.run_until([&] { return ready.is_ready(); }));
    auto path = getLogPath(lib.api());
    ASSERT_TRUE(loop.run_until([&] { return path.is_ready(); }));
    EXPECT_EQ(path.get(), "/tmp");
    fake().reset();
}

TEST(BridgeInit, TheStandInNamesTheFirstScriptLineItCannotRead) {
    fake().reset();
    EXPECT_EQ(fake().try_script("# fine\nreply 2 00\nreply two 00"), 3);
    EXPECT_EQ(fake().try_script("item 21 0"), 1);
    EXPECT_EQ(fake().try_script("reply 8 00 <NoSuchType>"), 1);
    EXPECT_EQ(fake().try_script("frobnicate 1 00"), 1);
    EXPECT_EQ(fake().try_script("hash 99999999999"), 1);
    fake().reset();
}

TEST(BridgeInit, ALibraryOfAnotherBuildIsRefusedWithBothHashes) {
    fake().reset();
    fake().script("hash 12345");
    ManualLoop loop;
    NativeLib lib;
    auto ready = lib.init(loop, fake_options());
    ASSERT_TRUE(ready.is_ready());
    try {
        ready.get();
        FAIL();
    } catch (const NativeStateError& error) {
        std::string text = error.what();
        auto expected = text.find(std::to_string(nuvikcore::kContentHash));
        auto reported = text.find("12345");
        ASSERT_NE(expected, std::string::npos) << text;
        ASSERT_NE(reported, std::string::npos) << text;
        EXPECT_LT(expected, reported) << text;
        EXPECT_NE(text.find("out of sync"), std::string::npos) << text;
    }
    EXPECT_FALSE(lib.is_initialised());
    EXPECT_EQ(fake().calls(), 0);
    fake().reset();
}

TEST(BridgeInit, NoLibraryAnywhereFailsInit) {
    testsupport::TempEnv env;
    ManualLoop loop;
    NativeLib lib;
    auto options = fake_options(env.root().string());
    options.file_name = "libnuvikcore_nowhere.so";
    auto ready = lib.init(loop, options);
    ASSERT_TRUE(ready.is_ready());
    try {
        ready.get();
        FAIL();
    } catch (const NativeCallError& error) {
        EXPECT_NE(std::string(error.what()).find((env.root() / options.file_name).string()),
                  std::string::npos)
            << error.what();
    }
    EXPECT_FALSE(lib.is_initialised());
}

TEST_F(Bridge, ArgumentsAreFramedInWireOrder) {
    auto manager = wait(ArSpaceDisplaySetupManager::load(lib.api()));
    auto address = le64(manager.handle().address());
    wait(manager.getRenderingWindows("abc"));
    EXPECT_EQ(fake().last_args(), cat(address, {3, 0, 0, 0, 0x61, 0x62, 0x63}));
    EXPECT_EQ(fake().last_args().size(), 15u);

    auto bridge = wait(ArBridgeService::newInstance(lib.api()));
    wait(bridge.startArDriver({ArDeviceType::Kind::Xreal, {}}));
    EXPECT_EQ(fake().last_args(), cat(le64(bridge.handle().address()), {1, 1, 0, 0, 0}));

    auto device = wait(ar_device::remoteDevice("10.1.2.3:4000", lib.api()));
    EXPECT_EQ(fake().last_args(), cat(string_bytes("10.1.2.3:4000"), string_bytes("Remote Device")));
    EXPECT_EQ(device.deviceType, ArDeviceType::remote("10.1.2.3:4000"));

    wait(runAsAdmin(lib.api()));
    EXPECT_EQ(fake().last_args(),
              cat(cat(string_bytes("installer.bat"), {0}), string_bytes("virtual_display_driver")));

    auto display = wait(VirtualDisplay::newInstance(lib.api()));
    VirtualDisplayConfig config;
    config.width = 1920;
    config.height = 1080;
    config.name = "NuvikXR Display 1";
    wait(display.addVirtualDisplay(config));
    EXPECT_EQ(fake().last_args().size(), 8 + 38u);

    // A sink is the decimal text of its channel, after the receiver.
    auto events = bridge.fusionEvents();
    settle();
    auto port = std::to_string(fake().stream_port(nuvikcore::fn::ArBridgeService_fusionEvents));
    EXPECT_EQ(fake().last_args(), cat(le64(bridge.handle().address()), string_bytes(port)));

    // Arguments past the first buffer's 8 bytes grow it through the library.
    std::string long_name(1000, 'n');
    wait(manager.removeSetup(long_name));
    EXPECT_EQ(fake().last_args(), cat(address, string_bytes(long_name)));
}

TEST_F(Bridge, EveryReplyActionIsToldApart) {
    auto display = wait(VirtualDisplay::newInstance(lib.api()));
    auto bridge = wait(ArBridgeService::newInstance(lib.api()));
    struct Case {
        const char* script;
        bool native_error_function;
        std::string outcome;  // "value", or the error's type and a part of its text
    };
    const Case cases[] = {
        {"reply 29 00 01", false, "value"},
        {"reply 29 00 01 ff ff 07", false, "value"},  // extra bytes after the value are ignored
        {"reply 29 01 03000000 616263", false, "NativeCallError:01 03 00 00 00 61 62 63"},
        {"reply 5 01 03000000 616263", true, "NativeError:NativeError(abc)"},
        {"reply 5 03 04000000 626f6f6d", true, "NativePanic:NativePanic(boom)"},
        {"reply 29 03 04000000 626f6f6d", false, "NativePanic:NativePanic(boom)"},
        {"reply 29 02", false, "NativeCallError:end-of-stream"},
        {"reply 5 07", true, "NativeCallError:Unsupported message (action=7)"},
        {"reply 29 ff", false, "NativeCallError:Unsupported message (action=255)"},
    };
    for (const auto& c : cases) {
        fake().script(c.script);
        Async<bool> result;
        if (c.native_error_function) {
            auto call = bridge.startCalibration();
            result = Async<bool>();
            EXPECT_TRUE(loop.run_until([&] { return call.is_ready(); }));
            if (call.has_error())
                result.set_error(call.error());
            else
                result.set_value(true);
        } else {
            result = display.checkDriverInstalled();
            EXPECT_TRUE(loop.run_until([&] { return result.is_ready(); }));
        }
        std::string outcome;
        try {
            EXPECT_TRUE(result.get()) << c.script;
            outcome = "value";
        } catch (const NativeError& e) {
            outcome = std::string("NativeError:") + e.what();
        } catch (const NativePanic& e) {
            outcome = std::string("NativePanic:") + e.what();
        } catch (const NativeCallError& e) {
            outcome = std::string("NativeCallError:") + e.what();
        }
        auto colon = c.outcome.find(':');
        if (colon == std::string::npos) {
            EXPECT_EQ(outcome, c.outcome) << c.script;
        } else {
            EXPECT_EQ(outcome.substr(0, colon), c.outcome.substr(0, colon)) << c.script << " -> " << outcome;
            EXPECT_NE(outcome.find(c.outcome.substr(colon + 1)), std::string::npos)
                << c.script << " -> " << outcome;
        }
    }
}

TEST_F(Bridge, RepliesCompleteTheirOwnCallsInWhateverOrderTheyCome) {
    fake().script("hold 48\nreply 48 00 01 01000000 61\nreply 48 00 01 01000000 62");
    auto first = getLogPath(lib.api());
    auto second = getLogPath(lib.api());
    auto permission = hasAccessibilityPermission(lib.api());
    EXPECT_TRUE(wait(permission));
    settle();
    EXPECT_FALSE(first.is_ready());
    EXPECT_FALSE(second.is_ready());
    fake().script("release 48");
    EXPECT_EQ(wait(first), "a");
    EXPECT_EQ(wait(second), "b");
}

TEST_F(Bridge, AbsentValuesAreNormalRepliesAndBadTextFailsTheCall) {
    auto vidra = wait(VidraService::newInstance(lib.api()));
    EXPECT_FALSE(wait(vidra.showTargetPicker()));
    auto display = wait(VirtualDisplay::newInstance(lib.api()));
    EXPECT_FALSE(wait(display.addVirtualDisplay({})));
    fake().script("reply 28 00 01 2a000000");
    EXPECT_EQ(wait(display.addVirtualDisplay({})), 42u);
    fake().script("reply 30 00 02000000 01000000 02000000");
    EXPECT_EQ(wait(display.getVirtualDisplayIds()), (std::vector<std::uint32_t>{1, 2}));

    fake().script("reply 48 00 01 02000000 c328");
    auto path = getLogPath(lib.api());
    loop.run_until([&] { return path.is_ready(); });
    EXPECT_THROW(path.get(), records::wire::DecodeError);
}

TEST_F(Bridge, AMapReplyKeepsARepeatedKeyAtItsFirstPlaceWithTheLaterValue) {
    auto manager = wait(ArSpaceDisplaySetupManager::load(lib.api()));
    fake().script(
        "reply 8 00 03000000"
        " 01000000 61  01000000 <ArDisplaySetupState>"
        " 01000000 62  00000000"
        " 01000000 61  02000000 <ArDisplaySetupState> <ArDisplaySetupState>");
    EXPECT_EQ(fake().live("ArDisplaySetupState"), 3);
    {
        auto setups = wait(manager.getAllSetups());
        EXPECT_EQ(setups.keys(), (std::vector<std::string>{"a", "b"}));
        const auto* a = setups.find("a");
        const auto* b = setups.find("b");
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->size(), 2u);
        EXPECT_TRUE(b->empty());
        // The value replaced was released at once.
        EXPECT_EQ(fake().live("ArDisplaySetupState"), 2);
    }
    EXPECT_EQ(fake().live("ArDisplaySetupState"), 0);
}

TEST_F(Bridge, StreamItemsPostedBeforeAnyoneListensArriveInOrder) {
    auto socket = wait(SocketService::newInstance(lib.api()));
    // Two items wait in the library before the stream opens, one arrives before the listener.
    fake().script("item 21 00 02000000\nitem 21 00 04000000 00002045 0000b444");
    auto messages = socket.clientMessages();
    settle();
    fake().script("item 21 00 08000000");
    settle();

    std::vector<ClientMessage> received;
    std::vector<std::string> errors;
    int done = 0;
    messages.listen([&](const ClientMessage& m) { received.push_back(m); },
                    [&](std::exception_ptr e) {
                        try {
                            std::rethrow_exception(e);
                        } catch (const NativeError& error) {
                            errors.push_back(error.message());
                        }
                    },
                    [&] { ++done; });
    EXPECT_EQ(received, (std::vector<ClientMessage>{
                            {ClientMessage::of(ClientMessage::Kind::Connected)},
                            {ClientMessage::add_display(2560, 1440)},
                            {ClientMessage::of(ClientMessage::Kind::BringAppToCurrentDisplay)}}));
    // Many more, then an error: delivered once, and the stream is over.
    std::string more;
    for (int i = 0; i < 50; ++i) more += "item 21 00 0" + std::to_string(i % 2) + "000000\n";
    fake().script(more + "item 21 01 03000000 616263\nitem 21 00 03000000");
    settle();
    ASSERT_EQ(received.size(), 53u);
    for (std::size_t i = 3; i < received.size(); ++i)
        EXPECT_EQ(static_cast<std::size_t>(received[i].kind), (i - 3) % 2) << i;
    EXPECT_EQ(errors, (std::vector<std::string>{"abc"}));
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(messages.is_closed());
}

TEST_F(Bridge, AnEndOfStreamReplyEndsTheStreamWithoutAnError) {
    auto glasses = wait(GlassesService::newInstance(lib.api()));
    auto lists = glasses.setListener();
    fake().script(
        "item 14 00 01000000 01000000 61 01000000 62 01000000 63 1833 2404 01000000\n"
        "end 14\n"
        "item 14 00 00000000");
    settle();
    std::vector<std::vector<ArDevice>> received;
    bool failed = false;
    bool done = false;
    lists.listen([&](const auto& devices) { received.push_back(devices); }, [&](auto) { failed = true; },
                 [&] { done = true; });
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0],
              (std::vector<ArDevice>{{"a", "b", "c", 0x3318, 0x0424, {ArDeviceType::Kind::Xreal, {}}}}));
    EXPECT_TRUE(done);
    EXPECT_FALSE(failed);
}

TEST_F(Bridge, AnItemThatCannotBeReadEndsTheStreamWithThatError) {
    auto socket = wait(SocketService::newInstance(lib.api()));
    auto messages = socket.clientMessages();
    std::vector<ClientMessage> received;
    std::vector<std::string> errors;
    messages.listen([&](const ClientMessage& m) { received.push_back(m); },
                    [&](std::exception_ptr e) {
                        try {
                            std::rethrow_exception(e);
                        } catch (const std::exception& error) {
                            errors.push_back(error.what());
                        }
                    });
    fake().script("item 21 00 00000000\nitem 21 00 0b000000\nitem 21 00 01000000");
    settle();
    EXPECT_EQ(received, (std::vector<ClientMessage>{{ClientMessage::of(ClientMessage::Kind::Ping)}}));
    EXPECT_EQ(errors, (std::vector<std::string>{"UnimplementedError"}));
    EXPECT_TRUE(messages.is_closed());

    auto other = socket.clientMessages();
    std::vector<std::string> other_errors;
    other.listen([](const ClientMessage&) {},
                 [&](std::exception_ptr e) {
                     try {
                         std::rethrow_exception(e);
                     } catch (const std::exception& error) {
                         other_errors.push_back(error.what());
                     }
                 });
    fake().script("item 21 09");
    settle();
    EXPECT_EQ(other_errors, (std::vector<std::string>{"Unsupported message (action=9)"}));
}

// Each of the library's three streams, with a listener that throws on its first item: the fault
// is reported with the stream's name and the items after it still arrive.
TEST_F(Bridge, AListenerThatThrowsIsReportedAndItsStreamGoesOn) {
    struct Fault {
        std::string stream, text;
        bool operator==(const Fault&) const = default;
    };
    std::vector<Fault> faults;
    set_listener_fault_sink([&](std::string_view stream, std::string_view text) {
        faults.push_back({std::string(stream), std::string(text)});
    });
    auto socket = wait(SocketService::newInstance(lib.api()));
    auto glasses = wait(GlassesService::newInstance(lib.api()));
    auto bridge = wait(ArBridgeService::newInstance(lib.api()));
    std::vector<std::string> delivered;
    auto throwing_first = [&](const auto& stream) {
        stream.listen([&, name = stream.name(), first = true](const auto&) mutable {
            delivered.push_back(name);
            if (std::exchange(first, false)) throw std::runtime_error("its service is not there yet");
        });
    };
    auto messages = socket.clientMessages();
    auto lists = glasses.setListener();
    auto events = bridge.fusionEvents();
    throwing_first(messages);
    throwing_first(lists);
    throwing_first(events);
    fake().script(
        "item 21 00 04000000 00002045 0000b444\nitem 21 00 02000000\nitem 21 00 03000000\n"
        "item 14 00 00000000\nitem 14 00 00000000\n"
        "item 1 00 01000000 01\nitem 1 00 02000000 01");
    settle();
    set_listener_fault_sink({});

    const std::string socket_name = "SocketService.clientMessages";
    const std::string glasses_name = "GlassesService.setListener";
    const std::string fusion_name = "ArBridgeService.fusionEvents";
    EXPECT_EQ(delivered, (std::vector<std::string>{socket_name, socket_name, socket_name, glasses_name,
                                                   glasses_name, fusion_name, fusion_name}));
    const std::string text = "its service is not there yet";
    EXPECT_EQ(faults, (std::vector<Fault>{{socket_name, text}, {glasses_name, text}, {fusion_name, text}}));
    for (bool closed : {messages.is_closed(), lists.is_closed(), events.is_closed()}) EXPECT_FALSE(closed);
}

TEST_F(Bridge, ACancelledStreamGetsNothingMore) {
    auto socket = wait(SocketService::newInstance(lib.api()));
    auto messages = socket.clientMessages();
    int items = 0;
    messages.listen([&](const ClientMessage&) { ++items; });
    fake().script("item 21 00 00000000");
    settle();
    messages.cancel();
    fake().script("item 21 00 00000000");
    settle();
    EXPECT_EQ(items, 1);
    EXPECT_TRUE(messages.is_closed());
}

TEST_F(Bridge, AStreamNobodyHoldsClosesItsChannel) {
    auto socket = wait(SocketService::newInstance(lib.api()));
    settle();
    auto before = PortRegistry::instance().open_ports();
    {
        auto messages = socket.clientMessages();
        settle();
        EXPECT_EQ(PortRegistry::instance().open_ports(), before + 1);
    }
    EXPECT_EQ(PortRegistry::instance().open_ports(), before);
    fake().script("item 21 00 00000000");
    settle();  // posted to a closed channel: nothing happens
}

TEST_F(Bridge, HandleCountsReturnToTheirStartAfterManyCalls) {
    std::uint64_t address;
    {
        auto glasses = wait(GlassesService::newInstance(lib.api()));
        address = glasses.handle().address();
        EXPECT_EQ(fake().count(address), 1);
        std::vector<Async<std::vector<ArDevice>>> calls;
        calls.reserve(200);
        auto copy = glasses;
        for (int i = 0; i < 200; ++i) calls.push_back((i % 2 ? copy : glasses).getConnectedDevices());
        for (auto& call : calls) wait(call);
        settle();
        EXPECT_EQ(fake().count(address), 1);
        EXPECT_EQ(fake().live("GlassesService"), 1);
    }
    // The last reference gone, the library's object goes once.
    EXPECT_EQ(fake().count(address), 0);
    EXPECT_EQ(fake().live("GlassesService"), 0);
}

TEST_F(Bridge, AnArgumentThatCannotBeWrittenSendsNothing) {
    auto manager = wait(ArSpaceDisplaySetupManager::load(lib.api()));
    auto before = fake().calls();
    auto call = manager.removeSetup("bad \xC3");
    ASSERT_TRUE(call.is_ready());
    EXPECT_THROW(call.get(), records::wire::EncodeError);
    settle();
    EXPECT_EQ(fake().calls(), before);
    EXPECT_EQ(fake().count(manager.handle().address()), 1);  // the count lent for it came back
}

TEST_F(Bridge, SynchronousCallsAnswerAtOnce) {
    fake().script("reply 52 00 05000000 4265616368 08000000 2f612f622e676c62");
    EXPECT_EQ(immersive_asset::fromJson(R"({"name":"Beach","path":"/a/b.glb"})", lib.api()),
              (ImmersiveAsset{"Beach", "/a/b.glb"}));
    EXPECT_EQ(fake().last_args(), string_bytes(R"({"name":"Beach","path":"/a/b.glb"})"));

    fake().script("reply 53 01 03000000 626164");
    try {
        immersive_asset::toJson({"x", "y"}, lib.api());
        FAIL();
    } catch (const NativeError& error) {
        EXPECT_EQ(error.message(), "bad");
    }
    EXPECT_EQ(fake().last_args(), cat(string_bytes("x"), string_bytes("y")));
    // A reply that cannot be read is still given back (the fixture checks that none is left).
    fake().script("reply 52 00 01000000 ff 00000000");
    EXPECT_THROW(immersive_asset::fromJson("{}", lib.api()), records::wire::DecodeError);
    EXPECT_EQ(fake().open_buffers(), 0);
    // An argument that cannot be written never reaches the library.
    try {
        immersive_asset::toJson({"\xFF", "y"}, lib.api());
        FAIL();
    } catch (const NativePanic& panic) {
        EXPECT_EQ(panic.message().rfind("EXECUTE_SYNC_ABORT ", 0), 0u) << panic.message();
    }
}

}  // namespace
