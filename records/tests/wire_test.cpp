#include "records/bridge.hpp"
#include "records/testing/rendering_window.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <span>

namespace {

using namespace records;
using records::wire::DecodeError;
using records::wire::Reader;
using records::wire::VectorSink;
using records::wire::Writer;
using Bytes = std::vector<std::uint8_t>;

template <class T>
Bytes bytes_of(const T& value) {
    VectorSink sink;
    Writer w(sink);
    codec::write(w, value);
    return sink.take();
}

RenderingWindow display_window() {
    return samples::window(7)
        .at(-1920, 0)
        .sized(1920, 1080)
        .scaled(1.25)
        .display(90, 59.94f, true)
        .captured({true, Resolution::R1440p, Fps::F120});
}

TEST(RecordCodec, DisplayWindowWithEmptyNamesIs58Bytes) {
    auto bytes = bytes_of(display_window());
    ASSERT_EQ(bytes.size(), 58u);
    const Bytes head = {7,    0,    0, 0, 0, 0, 0,    0,    0, 0, 0,    0,    0x80, 0xF8,
                        0xFF, 0xFF, 0, 0, 0, 0, 0x80, 0x07, 0, 0, 0x38, 0x04, 0,    0};
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 28), head);
    // The type: tag 0, two f32, the bool; then the properties: bool and two indices.
    EXPECT_EQ(Bytes(bytes.begin() + 36, bytes.begin() + 40), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(bytes[48], 1);
    EXPECT_EQ(Bytes(bytes.begin() + 49, bytes.end()), (Bytes{1, 3, 0, 0, 0, 4, 0, 0, 0}));

    Reader r(bytes);
    auto back = codec::read<RenderingWindow>(r);
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_EQ(back, display_window());
}

TEST(RecordCodec, PickedTargetWindowRoundTrips) {
    RenderingWindow w;
    w.id = 42;
    w.name = "Notes";
    w.friendly_name = "Notes \xE2\x80\x94 editor";
    w.window_type = RenderingWindowType::picked_target(true);
    auto bytes = bytes_of(w);
    EXPECT_EQ(bytes.size(), 4 + 9 + 4 + 16 + 16 + 8 + 5 + 9u);
    Reader r(bytes);
    EXPECT_EQ(codec::read<RenderingWindow>(r), w);
}

TEST(RecordCodec, GlassesKindsAreTheirTagAndForRemoteTheAddress) {
    EXPECT_EQ(bytes_of(ArDeviceType{ArDeviceType::Kind::Xreal, {}}), (Bytes{1, 0, 0, 0}));
    auto remote = bytes_of(ArDeviceType::remote("192.168.100.12:99"));
    ASSERT_EQ(remote.size(), 25u);
    EXPECT_EQ(Bytes(remote.begin(), remote.begin() + 8), (Bytes{7, 0, 0, 0, 17, 0, 0, 0}));
    Reader r(remote);
    EXPECT_EQ(codec::read<ArDeviceType>(r), ArDeviceType::remote("192.168.100.12:99"));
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
              (Bytes{0x80, 0x07, 0, 0, 0x38, 0x04, 0, 0, 110, 0,   0,   0,  0,
                     60,   0,    0, 0, 17,   0,    0, 0, 'N', 'u', 'v', 'i'}));
}

TEST(RecordCodec, ClientMessageFieldsFollowTheirTag) {
    struct Case {
        std::int32_t tag;
        std::size_t field_bytes;
    };
    // AddDisplay carries two f32; RemoveDisplay and CopyDisplay a window; the rest nothing.
    const Case cases[] = {{0, 0},  {1, 0},  {2, 0}, {3, 0}, {4, 8}, {5, 0},
                          {6, 58}, {7, 58}, {8, 0}, {9, 0}, {10, 0}};
    auto window = bytes_of(display_window());
    for (const auto& c : cases) {
        SCOPED_TRACE("tag " + std::to_string(c.tag));
        Bytes bytes;
        bytes.reserve(80);
        const Bytes sizes{0, 0, 0x20, 0x45, 0, 0, 0xB4, 0x44};  // 2560, 1440
        for (std::uint8_t b :
             {static_cast<std::uint8_t>(c.tag), std::uint8_t{0}, std::uint8_t{0}, std::uint8_t{0}})
            bytes.push_back(b);
        if (c.tag == 4) bytes.insert(bytes.end(), sizes.begin(), sizes.end());
        if (c.tag == 6 || c.tag == 7) bytes.insert(bytes.end(), window.begin(), window.end());
        bytes.push_back(0xEE);  // what follows is not part of the message
        Reader r(bytes);
        auto message = codec::read<ClientMessage>(r);
        EXPECT_EQ(static_cast<std::size_t>(message.kind), static_cast<std::size_t>(c.tag));
        EXPECT_EQ(r.position(), 4 + c.field_bytes) << "tag " << c.tag;
        EXPECT_EQ(bytes_of(message), Bytes(bytes.begin(), bytes.end() - 1)) << "tag " << c.tag;
    }
    const Bytes add_display{4, 0, 0, 0, 0, 0, 0x20, 0x45, 0, 0, 0xB4, 0x44};
    Reader r4(add_display);
    EXPECT_EQ(codec::read<ClientMessage>(r4), (ClientMessage::add_display(2560, 1440)));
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
        {"client message 11",
         {11, 0, 0, 0},
         [](Reader& r) { codec::read<ClientMessage>(r); },
         DecodeError::Kind::UnknownTag},
        {"server message -1",
         {0xFF, 0xFF, 0xFF, 0xFF},
         [](Reader& r) { codec::read<ServerMessage>(r); },
         DecodeError::Kind::UnknownTag},
        {"fusion event 7",
         {7, 0, 0, 0},
         [](Reader& r) { codec::read<FusionEvent>(r); },
         DecodeError::Kind::UnknownTag},
        {"glasses kind 8",
         {8, 0, 0, 0},
         [](Reader& r) { codec::read<ArDeviceType>(r); },
         DecodeError::Kind::UnknownTag},
        {"window type 2", window_with(36, 2), [](Reader& r) { codec::read<RenderingWindow>(r); },
         DecodeError::Kind::UnknownTag},
        {"resolution 7", window_with(50, 7), [](Reader& r) { codec::read<RenderingWindow>(r); },
         DecodeError::Kind::IndexOutOfRange},
        {"fps 5", window_with(54, 5), [](Reader& r) { codec::read<RenderingWindow>(r); },
         DecodeError::Kind::IndexOutOfRange},
        {"quaternion of 3",
         {5, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         [](Reader& r) { codec::read<FusionEvent>(r); },
         DecodeError::Kind::BadCount},
        {"cut window", Bytes(20, 0), [](Reader& r) { codec::read<RenderingWindow>(r); },
         DecodeError::Kind::Truncated},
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
    auto back = codec::read<CliArgs>(r);
    EXPECT_EQ(back.fixed_row_column, args.fixed_row_column);
    EXPECT_EQ(back.initial_rendering_monitors.size(), 2u);
    EXPECT_EQ(back.ar_space_display_setup, "Desk");
    EXPECT_EQ(back.immersive_assets, args.immersive_assets);
}

TEST(RecordCodec, MessagesAndEventsRoundTrip) {
    auto exact = display_window();  // every number exact in f32
    exact.window_type = RenderingWindowType::display(90, 59.5, true);
    const ServerMessage servers[] = {{ServerMessage::of(ServerMessage::Kind::MoveMouseToArSpace)},
                                     {ServerMessage::activate(exact)},
                                     {ServerMessage::deactivate(exact)},
                                     {ServerMessage::show_popup("Hallo")},
                                     {ServerMessage::of(ServerMessage::Kind::StartCalibration)}};
    for (const auto& m : servers) {
        auto bytes = bytes_of(m);
        Reader r(bytes);
        EXPECT_EQ(codec::read<ServerMessage>(r), m) << bridge_text(m);
    }
    EXPECT_EQ(bytes_of(ServerMessage::show_popup("ab")), (Bytes{6, 0, 0, 0, 2, 0, 0, 0, 'a', 'b'}));

    const FusionEvent events[] = {
        {fusion::CalibrationProgress{0.5}}, {fusion::CalibrationStarted{true}},
        {fusion::Calibrated{false}},        {fusion::GlassConnected{"XREAL Air"}},
        {fusion::GlassDisconnected{"x"}},   {fusion::UpdateImu{{{0.f, 0.5f, -0.25f, 1.f}}}},
        {fusion::Error{"ReadError: gone"}}};
    for (const auto& e : events) {
        auto bytes = bytes_of(e);
        Reader r(bytes);
        EXPECT_EQ(codec::read<FusionEvent>(r), e) << bridge_text(e);
    }
    EXPECT_EQ(bytes_of(FusionEvent{fusion::UpdateImu{{{0, 0, 0, 1}}}}),
              (Bytes{5, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F}));

    ArDevice device{"0486:573c", "XREAL Air", "XREAL", 0x3318, 0x0424, {ArDeviceType::Kind::Xreal, {}}};
    auto bytes = bytes_of(device);
    Reader r(bytes);
    EXPECT_EQ(codec::read<ArDevice>(r), device);

    Target target{5, "Editor", std::pair{800u, 600u}, std::nullopt, true};
    auto target_bytes = bytes_of(target);
    EXPECT_EQ(target_bytes.size(), 4 + 10 + 9 + 1 + 1u);
    Reader tr(target_bytes);
    auto back = codec::read<Target>(tr);
    EXPECT_EQ(back.title, "Editor");
    EXPECT_EQ(back.size, target.size);
    EXPECT_FALSE(back.position);
    EXPECT_TRUE(back.isWindow);
}

}  // namespace

namespace {

using ReadFn = void (*)(records::wire::Reader&);

const std::pair<const char*, ReadFn> kReaders[] = {
    {"RenderingWindow", [](Reader& r) { codec::read<RenderingWindow>(r); }},
    {"ArDeviceType", [](Reader& r) { codec::read<ArDeviceType>(r); }},
    {"ServerMessage", [](Reader& r) { codec::read<ServerMessage>(r); }},
    {"ClientMessage", [](Reader& r) { codec::read<ClientMessage>(r); }},
    {"FusionEvent", [](Reader& r) { codec::read<FusionEvent>(r); }},
    {"ArDevice", [](Reader& r) { codec::read<ArDevice>(r); }},
    {"Target", [](Reader& r) { codec::read<Target>(r); }},
    {"CliArgs", [](Reader& r) { codec::read<CliArgs>(r); }},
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
        EXPECT_THROW(codec::read<CliArgs>(r), DecodeError) << "cut at " << n;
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
