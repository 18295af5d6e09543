// Glasses recognised in the HID list, and the hot-plug watcher's lists.
#include <gtest/gtest.h>

#include <mutex>

#include "glasses.hpp"
#include "optra/sim_hid.hpp"
#include "posts.hpp"
#include "records/bridge.hpp"

namespace {

using nuvikcore::devices_from_hid;
using optra::sim::device_info;
using Kind = records::ArDeviceType::Kind;

TEST(Glasses, EachPairOfGlassesIsOneDeviceOfItsKind) {
    auto air_control = device_info("/dev/hidraw1", 0x3318, 0x0424, 4);
    auto air_sensor = device_info("/dev/hidraw2", 0x3318, 0x0424, 3);
    air_control.serial_number = air_sensor.serial_number = "AIR1";
    std::vector<optra::HidDeviceInfo> infos = {
        air_control,
        air_sensor,
        device_info("/dev/hidraw3", 0x046d, 0xc52b),  // a mouse
        device_info("/dev/hidraw4", 0x3318, 0x0436),
        device_info("/dev/hidraw5", 0x35CA, 0x1019, 0),
        device_info("/dev/hidraw6", 0x04D2, 0x162F, 2, "Rokid Max"),
        device_info("/dev/hidraw7", 0x1BBB, 0xAF50),
        device_info("/dev/hidraw8", 0x0486, 0x573C),
        device_info("/dev/hidraw9", 0x3318, 0x9999),  // the vendor's, but no glasses the drivers open
    };
    auto devices = devices_from_hid(infos);
    struct Expected {
        Kind kind;
        const char* name;
        std::uint16_t product;
    };
    std::vector<Expected> expected = {
        {Kind::Xreal, "XREAL Air", 0x0424},   {Kind::XrealOne, "Xreal OnePro", 0x0436},
        {Kind::Viture, "Viture Pro", 0x1019}, {Kind::Rokid, "Rokid Max", 0x162F},
        {Kind::RayNeo, "RayNeo", 0xAF50},     {Kind::Nreal, "Nreal Light", 0x573C}};
    ASSERT_EQ(devices.size(), expected.size());
    for (std::size_t i = 0; i < devices.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(devices[i].deviceType.kind, expected[i].kind);
        EXPECT_EQ(devices[i].name, expected[i].name);
        EXPECT_EQ(devices[i].productId, expected[i].product);
    }
    EXPECT_EQ(devices[0].id, "3318:0424:AIR1");
}

TEST(Glasses, TheWatcherPostsTheWholeListOnEveryChangeAndSkipsFailedListings) {
    nuvikcore::testing::Posts posts;
    ASSERT_TRUE(nuvikcore::host().install(posts.host()));

    std::mutex mutex;
    std::vector<base::Result<std::vector<optra::HidDeviceInfo>, std::string>> script = {
        std::vector<optra::HidDeviceInfo>{},  // baseline: no glasses
        std::vector<optra::HidDeviceInfo>{},  // no change, nothing posted
        std::vector<optra::HidDeviceInfo>{device_info("/dev/hidraw1", 0x1BBB, 0xAF50)},  // plugged in
        base::make_unexpected(std::string("hidapi went away")),                          // logged, skipped
        std::vector<optra::HidDeviceInfo>{},                                             // unplugged
    };
    std::size_t next = 0;
    auto enumerate = [&]() -> base::Result<std::vector<optra::HidDeviceInfo>, std::string> {
        std::lock_guard lock(mutex);
        return script[std::min(next++, script.size() - 1)];
    };
    {
        nuvikcore::GlassesService service(enumerate, std::chrono::milliseconds(1));
        service.set_listener(9);
        ASSERT_TRUE(posts.wait_for(2));
        service.stop();
    }
    nuvikcore::host().clear();

    const auto lists = posts.replies([](records::wire::Reader& r) {
        return r.list([&] { return records::codec::read<::records::ArDevice>(r); });
    });
    ASSERT_EQ(lists.size(), 2u);
    const auto& plugged = lists[0];
    ASSERT_EQ(plugged.size(), 1u);
    EXPECT_EQ(plugged[0].deviceType.kind, Kind::RayNeo);
    EXPECT_TRUE(lists[1].empty());
}

}  // namespace
