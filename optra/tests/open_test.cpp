#include <gtest/gtest.h>

#include "base/log.hpp"
#include "base/out.hpp"
#include "optra/driver.hpp"
#include "packets.hpp"
#include "sim_fixture.hpp"

using records::ArDeviceType;
using Kind = records::ArDeviceType::Kind;

namespace {

// Answers every XREAL Air sensor command with an empty answer of its id (config length 0 aside).
void quiet_xreal_sensor(optra::sim::SimDevice& sensor) {
    sensor.set_responder([](const packets::Bytes& w) -> std::vector<optra::sim::ReadStep> {
        const std::uint8_t cmd = w.at(8);
        if (cmd == 0x14) return {optra::sim::ReadStep::report(packets::xreal_imu_answer(cmd, {0, 0, 0, 0}))};
        return {optra::sim::ReadStep::report(packets::xreal_imu_answer(cmd, {}))};
    });
}

void quiet_xreal_control(optra::sim::SimDevice& control) {
    control.set_responder([](const packets::Bytes& w) -> std::vector<optra::sim::ReadStep> {
        const auto cmd = static_cast<std::uint16_t>(w.at(15) | (w.at(16) << 8));
        return {optra::sim::ReadStep::report(packets::xreal_control(cmd, {0x00, 'S', 'N'}))};
    });
}

void answering_viture(optra::sim::SimDevice& command) {
    command.set_responder([](const packets::Bytes& w) -> std::vector<optra::sim::ReadStep> {
        return {optra::sim::ReadStep::report(packets::viture_report(w.at(15), {}))};
    });
}

}  // namespace

TEST(OpenGlasses, VirtualFailsWithNotFoundAndTouchesNoDevice) {
    SimFixture sim;
    auto viture = sim.add("v1", 0x35CA, 0x1011, 1);
    auto result = optra::open_glasses(ArDeviceType{Kind::Virtual, {}}, sim.hid());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), optra::DriverError::Kind::NotFound);
    EXPECT_TRUE(sim.backend->open_log().empty());
    // Without an explicit context it does not even create the process-wide one's devices list.
    EXPECT_EQ(optra::open_glasses(ArDeviceType{Kind::Virtual, {}}).error().display(), "Glasses not found");
}

TEST(OpenGlasses, AnyPrefersXrealAirOverViture) {
    base::out::CaptureLines lines;
    SimFixture sim;
    auto vc = sim.add("viture-cmd", 0x35CA, 0x1011, 1);
    auto vs = sim.add("viture-imu", 0x35CA, 0x1011, 0);
    auto xc = sim.add("xreal-ctl", 0x3318, 0x0424, 4);
    auto xs = sim.add("xreal-imu", 0x3318, 0x0424, 3);
    quiet_xreal_control(*xc);
    quiet_xreal_sensor(*xs);
    answering_viture(*vc);
    auto device = optra::open_any_glasses(sim.hid());
    ASSERT_TRUE(device) << device.error().debug();
    EXPECT_EQ((*device)->model_name(), "XREAL Air");
    EXPECT_EQ(vc->open_count(), 0);
}

TEST(OpenGlasses, AnyTriesFamiliesInOrderAndDiscardsTheirErrors) {
    base::out::CaptureLines lines;
    SimFixture sim;
    // An XREAL device of an unknown product: Air passes it over, One refuses it (NotFound).
    sim.add("other-xreal", 0x3318, 0x0999, 0);
    // Rokid would open, but Viture comes first.
    auto rokid = sim.add("rokid", 0x04D2, 0x162F, 2, "Rokid Max");
    auto vc = sim.add("viture-cmd", 0x35CA, 0x1019, 1);
    sim.add("viture-imu", 0x35CA, 0x1019, 0);
    answering_viture(*vc);
    auto device = optra::open_any_glasses(sim.hid());
    ASSERT_TRUE(device);
    EXPECT_EQ((*device)->model_name(), "Viture Pro");
    EXPECT_EQ(rokid->open_count(), 0);
    device->reset();

    // Without Viture the next one in line is Rokid, then RayNeo, then Nreal Light.
    SimFixture second;
    second.add("rayneo", 0x1BBB, 0xAF50, 0);
    auto r = second.add("rokid", 0x04D2, 0x162F, 2);
    auto any = optra::open_any_glasses(second.hid());
    ASSERT_TRUE(any);
    EXPECT_EQ((*any)->model_name(), "Rokid Air");
    EXPECT_EQ(r->open_count(), 1);

    SimFixture third;
    auto rayneo = third.add("rayneo", 0x1BBB, 0xAF50, 0);
    third.add("mcu", 0x0486, 0x573C);
    any = optra::open_any_glasses(third.hid());
    ASSERT_TRUE(any);
    EXPECT_EQ((*any)->model_name(), "RayNeo");
}

TEST(OpenGlasses, AnyEndsInNotFoundWhateverTheFamiliesSaid) {
    SimFixture sim;
    auto broken = sim.add("xreal-ctl", 0x3318, 0x0424, 4);
    broken->fail_open("permission denied");
    sim.add("mcu", 0x0486, 0x573C)->fail_open("busy");
    EXPECT_EQ(optra::open_glasses(ArDeviceType{Kind::Xreal, {}}, sim.hid()).error().kind(),
              optra::DriverError::Kind::HidError);
    auto result = optra::open_any_glasses(sim.hid());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), optra::DriverError::Kind::NotFound);
    EXPECT_EQ(result.error().display(), "Glasses not found");
    // Each family walked the one device list; it was taken once.
    EXPECT_EQ(sim.backend->enumerate_count(), 1);
}

TEST(OpenGlasses, RealHidapiWithoutGlassesEndsInNotFound) {
    auto result = optra::open_any_glasses();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(), "Glasses not found");
}

TEST(HidContext, CreationErrorIsPermanentForEveryHidFamily) {
    SimFixture sim;
    sim.backend->fail_init("no hid");
    sim.add("xreal-ctl", 0x3318, 0x0424, 4);
    for (Kind kind : {Kind::Xreal, Kind::XrealOne, Kind::Rokid, Kind::Nreal, Kind::Viture, Kind::RayNeo}) {
        auto result = optra::open_glasses(ArDeviceType{kind, {}}, sim.hid());
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), optra::DriverError::other("Failed to initialize hidapi"));
    }
    EXPECT_TRUE(sim.backend->open_log().empty());
}

// As under Wine, whose device manager lists no HID devices at all: no glasses, and the log says
// why, rather than every family blaming the library.
TEST(HidContext, AListingThatFailsHoldsNoGlassesAndTheLogSaysWhy) {
    SimFixture sim;
    sim.backend->fail_enumerate("Failed to get size of HID device interface list");
    sim.add("xreal-ctl", 0x3318, 0x0424, 4);
    base::log::Capture log;
    for (Kind kind : {Kind::Xreal, Kind::XrealOne, Kind::Rokid, Kind::Viture, Kind::RayNeo}) {
        auto result = optra::open_glasses(ArDeviceType{kind, {}}, sim.hid());
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind(), optra::DriverError::Kind::NotFound) << result.error().display();
    }
    EXPECT_TRUE(sim.hid().ok());
    EXPECT_TRUE(sim.backend->open_log().empty());
    EXPECT_EQ(optra::open_any_glasses(sim.hid()).error().kind(), optra::DriverError::Kind::NotFound);
    EXPECT_TRUE(log.contains(base::log::Level::Warn, "optra::hid",
                             "No HID devices listed (Failed to get size of HID device interface list): "
                             "no USB glasses can be found"));
}

TEST(HidContext, GlassesConnectedAfterTheFirstUseAreNotSeen) {
    SimFixture sim;
    EXPECT_EQ(optra::open_glasses(ArDeviceType{Kind::Rokid, {}}, sim.hid()).error().kind(),
              optra::DriverError::Kind::NotFound);
    sim.add("rokid", 0x04D2, 0x162F, 2);
    EXPECT_EQ(optra::open_glasses(ArDeviceType{Kind::Rokid, {}}, sim.hid()).error().kind(),
              optra::DriverError::Kind::NotFound);
    EXPECT_EQ(sim.backend->enumerate_count(), 1);
}

TEST(HidContext, SharedContextIsCreatedOnceOverTheChosenBackend) {
    // The real-hidapi test above may already have created it in this process; either way a
    // backend offered afterwards is refused and the same context stays.
    optra::HidContext& first = optra::HidContext::shared();
    EXPECT_FALSE(optra::HidContext::use_backend_for_shared(std::make_shared<optra::sim::SimHidBackend>()));
    EXPECT_EQ(&optra::HidContext::shared(), &first);
}
