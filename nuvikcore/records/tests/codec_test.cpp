#include "nuvikcore/record_codec.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <span>

namespace {

using namespace nuvikcore::records;
using nuvikcore::wire::DecodeError;
using nuvikcore::wire::Reader;
using nuvikcore::wire::VectorSink;
using nuvikcore::wire::Writer;
using Bytes = std::vector<std::uint8_t>;

template <class T>
Bytes bytes_of(const T& value) {
    VectorSink sink;
    Writer w(sink);
    codec::write(w, value);
    return sink.take();
}

RenderingWindow display_window() {
    RenderingWindow w;
    w.id = 7;
    w.x = -1920;
    w.width = 1920;
    w.height = 1080;
    w.scale_factor = 1.25;
    w.window_type.value = RenderingWindowType::Display{90, 59.94, true};
    w.properties = {true, Resolution::R1440p, Fps::F120};
    return w;
}

TEST(RecordCodec, DisplayWindowWithEmptyNamesIs58Bytes) {
    auto bytes = bytes_of(display_window());
    ASSERT_EQ(bytes.size(), 58u);
    const Bytes head = {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xF8, 0xFF, 0xFF, 0, 0, 0, 0, 0x80, 0x07, 0, 0,
                        0x38, 0x04, 0, 0};
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 28), head);
    // The type: tag 0, two f32, the bool; then the properties: bool and two indices.
    EXPECT_EQ(Bytes(bytes.begin() + 36, bytes.begin() + 40), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(bytes[48], 1);
    EXPECT_EQ(Bytes(bytes.begin() + 49, bytes.end()), (Bytes{1, 3, 0, 0, 0, 4, 0, 0, 0}));

    Reader r(bytes);
    auto back = codec::read_rendering_window(r);
    EXPECT_EQ(r.remaining(), 0u);
    // Narrowed to f32 on the wire: 90 survives exactly, 59.94 as its nearest float.
    auto expected = display_window();
    expected.window_type.value = RenderingWindowType::Display{90, static_cast<double>(59.94f), true};
    EXPECT_EQ(back, expected);
}

TEST(RecordCodec, PickedTargetWindowRoundTrips) {
    RenderingWindow w;
    w.id = 42;
    w.name = "Notes";
    w.friendly_name = "Notes \xE2\x80\x94 editor";
    w.window_type.value = RenderingWindowType::PickedTarget{true};
    auto bytes = bytes_of(w);
    EXPECT_EQ(bytes.size(), 4 + 9 + 4 + 16 + 16 + 8 + 5 + 9u);
    Reader r(bytes);
    EXPECT_EQ(codec::read_rendering_window(r), w);
}

TEST(RecordCodec, GlassesKindsAreTheirTagAndForRemoteTheAddress) {
    EXPECT_EQ(bytes_of(ArDeviceType{ArDeviceType::Kind::Xreal, {}}), (Bytes{1, 0, 0, 0}));
    auto remote = bytes_of(ArDeviceType::remote("192.168.100.12:99"));
    ASSERT_EQ(remote.size(), 25u);
    EXPECT_EQ(Bytes(remote.begin(), remote.begin() + 8), (Bytes{7, 0, 0, 0, 17, 0, 0, 0}));
    Reader r(remote);
    EXPECT_EQ(codec::read_ar_device_type(r), ArDeviceType::remote("192.168.100.12:99"));
}

TEST(RecordCodec, VirtualDisplayConfigIs38Bytes) {
    VirtualDisplayConfig config;
    config.width = 1920;
    config.height = 1080;
    config.refreshRate = 60;
    config.name = "NuvikXR Display 1";
    ASSERT_EQ(config.name.size(), 17u);
    auto bytes = bytes_of(config);
    ASSERT_EQ(bytes.size(), 38u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 25),
              (Bytes{0x80, 0x07, 0, 0, 0x38, 0x04, 0, 0, 110, 0, 0, 0, 0, 60, 0, 0, 0, 17, 0, 0, 0, 'N', 'u', 'v', 'i'}));
}

TEST(RecordCodec, ClientMessageFieldsFollowTheirTag) {
    struct Case {
        std::int32_t tag;
        std::size_t field_bytes;
    };
    // AddDisplay carries two f32; RemoveDisplay and CopyDisplay a window; the rest nothing.
    const Case cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 8}, {5, 0}, {6, 58}, {7, 58}, {8, 0}, {9, 0}, {10, 0}};
    auto window = bytes_of(display_window());
    for (const auto& c : cases) {
        SCOPED_TRACE("tag " + std::to_string(c.tag));
        Bytes bytes;
        bytes.reserve(80);
        const Bytes sizes{0, 0, 0x20, 0x45, 0, 0, 0xB4, 0x44};  // 2560, 1440
        for (std::uint8_t b : {static_cast<std::uint8_t>(c.tag), std::uint8_t{0}, std::uint8_t{0}, std::uint8_t{0}})
            bytes.push_back(b);
        if (c.tag == 4) bytes.insert(bytes.end(), sizes.begin(), sizes.end());
        if (c.tag == 6 || c.tag == 7) bytes.insert(bytes.end(), window.begin(), window.end());
        bytes.push_back(0xEE);  // what follows is not part of the message
        Reader r(bytes);
        auto message = codec::read_client_message(r);
        EXPECT_EQ(message.value.index(), static_cast<std::size_t>(c.tag));
        EXPECT_EQ(r.position(), 4 + c.field_bytes) << "tag " << c.tag;
        EXPECT_EQ(bytes_of(message), Bytes(bytes.begin(), bytes.end() - 1)) << "tag " << c.tag;
    }
    const Bytes add_display{4, 0, 0, 0, 0, 0, 0x20, 0x45, 0, 0, 0xB4, 0x44};
    Reader r4(add_display);
    EXPECT_EQ(codec::read_client_message(r4), (ClientMessage{client::AddDisplay{2560, 1440}}));
}

TEST(RecordCodec, UnknownTagsAndIndicesFailTheRead) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::function<void(Reader&)> read;
        DecodeError::Kind kind;
    };
    auto window_with = [&](std::size_t offset, std::uint8_t value) {
        auto bytes = bytes_of(display_window());
        bytes[offset] = value;
        return bytes;
    };
    const Case cases[] = {
        {"client message 11", {11, 0, 0, 0}, [](Reader& r) { codec::read_client_message(r); },
         DecodeError::Kind::UnknownTag},
        {"server message -1", {0xFF, 0xFF, 0xFF, 0xFF}, [](Reader& r) { codec::read_server_message(r); },
         DecodeError::Kind::UnknownTag},
        {"fusion event 7", {7, 0, 0, 0}, [](Reader& r) { codec::read_fusion_event(r); }, DecodeError::Kind::UnknownTag},
        {"glasses kind 8", {8, 0, 0, 0}, [](Reader& r) { codec::read_ar_device_type(r); },
         DecodeError::Kind::UnknownTag},
        {"window type 2", window_with(36, 2), [](Reader& r) { codec::read_rendering_window(r); },
         DecodeError::Kind::UnknownTag},
        {"resolution 7", window_with(50, 7), [](Reader& r) { codec::read_rendering_window(r); },
         DecodeError::Kind::IndexOutOfRange},
        {"fps 5", window_with(54, 5), [](Reader& r) { codec::read_rendering_window(r); },
         DecodeError::Kind::IndexOutOfRange},
        {"quaternion of 3", {5, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         [](Reader& r) { codec::read_fusion_event(r); }, DecodeError::Kind::BadCount},
        {"cut window", Bytes(20, 0), [](Reader& r) { codec::read_rendering_window(r); }, DecodeError::Kind::Truncated},
    };
    for (const auto& c : cases) {
        Reader r(c.bytes);
        try {
            c.read(r);
            ADD_FAILURE() << c.what << " was read";
        } catch (const DecodeError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.what << ": " << error.what();
        }
    }
}

TEST(RecordCodec, CliArgsWithoutMonitorGridOrLayout) {
    CliArgs args;
    args.ar_device = ArDeviceType{ArDeviceType::Kind::Viture, {}};
    EXPECT_EQ(bytes_of(args), (Bytes{0, 1, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    args.monitor = display_window();
    args.fixed_row_column = std::pair{2, 3};
    args.initial_rendering_monitors = {display_window(), display_window()};
    args.ar_space_display_setup = "Desk";
    args.immersive_assets = {{"Beach", "/assets/beach.glb"}};
    auto bytes = bytes_of(args);
    EXPECT_EQ(bytes.size(), 1 + 58 + 1 + 4 + 1 + 8 + 4 + 2 * 58 + 1 + 8 + 4 + 9 + 21u);
    Reader r(bytes);
    auto back = codec::read_cli_args(r);
    EXPECT_EQ(back.fixed_row_column, args.fixed_row_column);
    EXPECT_EQ(back.initial_rendering_monitors.size(), 2u);
    EXPECT_EQ(back.ar_space_display_setup, "Desk");
    EXPECT_EQ(back.immersive_assets, args.immersive_assets);
}

TEST(RecordCodec, MessagesAndEventsRoundTrip) {
    auto exact = display_window();  // every number exact in f32
    exact.window_type.value = RenderingWindowType::Display{90, 59.5, true};
    const ServerMessage servers[] = {{server::MoveMouseToArSpace{}}, {server::Activate{exact}},
                                     {server::Deactivate{exact}}, {server::ShowPopup{"Hallo"}},
                                     {server::StartCalibration{}}};
    for (const auto& m : servers) {
        auto bytes = bytes_of(m);
        Reader r(bytes);
        EXPECT_EQ(codec::read_server_message(r), m) << to_string(m);
    }
    EXPECT_EQ(bytes_of(ServerMessage{server::ShowPopup{"ab"}}), (Bytes{6, 0, 0, 0, 2, 0, 0, 0, 'a', 'b'}));

    const FusionEvent events[] = {{fusion::CalibrationProgress{0.5}}, {fusion::CalibrationStarted{true}},
                                  {fusion::Calibrated{false}},         {fusion::GlassConnected{"XREAL Air"}},
                                  {fusion::GlassDisconnected{"x"}},    {fusion::UpdateImu{{{0.f, 0.5f, -0.25f, 1.f}}}},
                                  {fusion::Error{"ReadError: gone"}}};
    for (const auto& e : events) {
        auto bytes = bytes_of(e);
        Reader r(bytes);
        EXPECT_EQ(codec::read_fusion_event(r), e) << to_string(e);
    }
    EXPECT_EQ(bytes_of(FusionEvent{fusion::UpdateImu{{{0, 0, 0, 1}}}}),
              (Bytes{5, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F}));

    ArDevice device{"0486:573c", "XREAL Air", "XREAL", 0x3318, 0x0424, {ArDeviceType::Kind::Xreal, {}}};
    auto bytes = bytes_of(device);
    Reader r(bytes);
    EXPECT_EQ(codec::read_ar_device(r), device);

    Target target{5, "Editor", std::pair{800u, 600u}, std::nullopt, true};
    auto target_bytes = bytes_of(target);
    EXPECT_EQ(target_bytes.size(), 4 + 10 + 9 + 1 + 1u);
    Reader tr(target_bytes);
    auto back = codec::read_target(tr);
    EXPECT_EQ(back.title, "Editor");
    EXPECT_EQ(back.size, target.size);
    EXPECT_FALSE(back.position);
    EXPECT_TRUE(back.isWindow);
}

}  // namespace

namespace {

using ReadFn = void (*)(nuvikcore::wire::Reader&);

const std::pair<const char*, ReadFn> kReaders[] = {
    {"RenderingWindow", [](Reader& r) { codec::read_rendering_window(r); }},
    {"ArDeviceType", [](Reader& r) { codec::read_ar_device_type(r); }},
    {"ServerMessage", [](Reader& r) { codec::read_server_message(r); }},
    {"ClientMessage", [](Reader& r) { codec::read_client_message(r); }},
    {"FusionEvent", [](Reader& r) { codec::read_fusion_event(r); }},
    {"ArDevice", [](Reader& r) { codec::read_ar_device(r); }},
    {"Target", [](Reader& r) { codec::read_target(r); }},
    {"CliArgs", [](Reader& r) { codec::read_cli_args(r); }},
};

TEST(RecordCodec, EveryCutOfAValidRecordFailsCleanly) {
    CliArgs args;
    args.monitor = display_window();
    args.ar_device = ArDeviceType::remote("10.0.0.1:9");
    args.fixed_row_column = std::pair{1, 2};
    args.initial_rendering_monitors = {display_window()};
    args.ar_space_display_setup = "Desk";
    args.immersive_assets = {{"a", "b"}};
    auto bytes = bytes_of(args);
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        std::span<const std::uint8_t> cut(bytes.data(), n);
        Reader r(cut);
        EXPECT_THROW(codec::read_cli_args(r), DecodeError) << "cut at " << n;
    }
}

TEST(RecordCodec, ArbitraryBytesNeverReadAsAnythingButADecodeError) {
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(seed >> 24);
    };
    for (int round = 0; round < 3000; ++round) {
        Bytes bytes(next() % 96);
        for (auto& b : bytes) b = next() % 4 == 0 ? next() : static_cast<std::uint8_t>(next() % 12);
        for (const auto& [name, read] : kReaders) {
            Reader r(bytes);
            try {
                read(r);
            } catch (const DecodeError&) {
            } catch (const std::exception& other) {
                ADD_FAILURE() << name << " threw " << other.what();
            }
        }
    }
}

}  // namespace
