// The udev rules the app installs let the signed-in user open every USB device that the glasses
// drivers open: each family's drivers run against simulated glasses, and each device they open
// must be granted by a rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "base/out.hpp"
#include "optra/driver.hpp"
#include "optra/hid.hpp"
#include "optra/sim_hid.hpp"
#include "testsupport/build_tree.hpp"

namespace {

using Kind = records::ArDeviceType::Kind;

struct UsbId {
    std::uint16_t vendor;
    std::uint16_t product;
};

// An id as udev writes it: four lower-case hex digits.
std::string hex(std::uint16_t value) {
    char text[5];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

// One rule line as udev reads it: its match keys and what it assigns.
struct Rule {
    std::map<std::string, std::string> keys;      // SUBSYSTEM, ATTRS{idVendor}, ... (matched with ==)
    std::map<std::string, std::string> assigned;  // MODE, TAG (+=)

    bool grants(const std::string& subsystem, UsbId id) const {
        auto key = [&](const char* name) -> std::optional<std::string> {
            auto found = keys.find(name);
            return found == keys.end() ? std::nullopt : std::optional(found->second);
        };
        if (key("SUBSYSTEM") != subsystem || key("ATTRS{idVendor}") != hex(id.vendor)) return false;
        if (auto product = key("ATTRS{idProduct}"); product && *product != hex(id.product)) return false;
        auto tag = assigned.find("TAG");
        return tag != assigned.end() && tag->second == "uaccess";
    }
};

std::vector<Rule> read_rules(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << "no rules at " << path;
    std::vector<Rule> rules;
    const std::regex pair(R"re(\s*([A-Za-z]+(?:\{[A-Za-z]+\})?)\s*(==|\+=|=)\s*"([^"]*)"\s*(,|$))re");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        Rule rule;
        std::string rest = line;
        std::smatch m;
        while (!rest.empty() && std::regex_search(rest, m, pair, std::regex_constants::match_continuous)) {
            (m[2] == "==" ? rule.keys : rule.assigned)[m[1]] = m[3];
            rest = m.suffix();
        }
        EXPECT_TRUE(rest.empty()) << "a rule line the test cannot read: " << line;
        rules.push_back(std::move(rule));
    }
    return rules;
}

// The devices a family's driver opens among `devices`, by their ids.
std::vector<UsbId> opened_by(Kind kind, const std::vector<optra::HidDeviceInfo>& devices) {
    auto backend = std::make_shared<optra::sim::SimHidBackend>();
    for (const auto& info : devices) backend->add_device(info)->fail_all_writes("the test ends here");
    auto hid = optra::HidContext::create(backend);
    base::out::CaptureLines quiet;  // what the drivers print about the failed writes
    (void)optra::open_glasses(records::ArDeviceType{kind, {}}, *hid);
    std::vector<UsbId> opened;
    for (const std::string& entry : backend->open_log()) {
        if (entry.rfind("path:", 0) == 0) {
            for (const auto& info : devices)
                if ("path:" + info.path == entry) opened.push_back({info.vendor_id, info.product_id});
        } else {
            unsigned vendor = 0, product = 0;
            EXPECT_EQ(std::sscanf(entry.c_str(), "id:%x:%x", &vendor, &product), 2) << entry;
            opened.push_back({static_cast<std::uint16_t>(vendor), static_cast<std::uint16_t>(product)});
        }
    }
    return opened;
}

// Glasses with two interfaces of one device: command or control, and sensor.
std::vector<optra::HidDeviceInfo> two_interfaces(std::uint16_t vendor, std::uint16_t product,
                                                 std::int32_t first, std::int32_t second) {
    return {optra::sim::device_info("first", vendor, product, first),
            optra::sim::device_info("second", vendor, product, second)};
}

// The simulated glasses of each family. A switch over every kind, so that a family added to the
// drivers does not build here until its glasses are given.
struct Glasses {
    const char* what;
    std::vector<optra::HidDeviceInfo> devices;
};
std::vector<Glasses> glasses_of(Kind kind) {
    using optra::sim::device_info;
    switch (kind) {
        case Kind::Xreal:
            return {{"XREAL Air", two_interfaces(0x3318, 0x0424, 4, 3)},
                    {"XREAL Air 2", two_interfaces(0x3318, 0x0428, 4, 3)},
                    {"XREAL Air 2 Pro", two_interfaces(0x3318, 0x0432, 4, 3)},
                    {"XREAL Air 2 Ultra", two_interfaces(0x3318, 0x0426, 8, 2)}};
        case Kind::Viture:
            // The Viture and Rokid drivers open any product of their vendor.
            return {{"Viture Pro", two_interfaces(0x35CA, 0x1019, 1, 0)},
                    {"a Viture of a product to come", two_interfaces(0x35CA, 0x7777, 1, 0)}};
        case Kind::Rokid:
            return {{"Rokid Max", {device_info("r", 0x04D2, 0x162F, -1, "Rokid Max")}},
                    {"a Rokid of a product to come", {device_info("r", 0x04D2, 0x7777)}}};
        case Kind::RayNeo: return {{"RayNeo", {device_info("r", 0x1BBB, 0xAF50)}}};
        case Kind::Nreal:
            return {{"Nreal Light (its MCU and its sensor hub)",
                     {device_info("m", 0x0486, 0x573C), device_info("h", 0x05A9, 0x0680)}}};
        case Kind::XrealOne:  // over the network: no USB device is opened
        case Kind::Virtual:
        case Kind::Remote: return {};
    }
    return {};
}

TEST(UdevRules, EveryDeviceTheDriversOpenIsTheUsers) {
    std::vector<std::pair<Kind, Glasses>> cases;
    for (auto k = static_cast<int>(Kind::Virtual); k <= static_cast<int>(Kind::Remote); ++k)
        for (Glasses& g : glasses_of(static_cast<Kind>(k)))
            cases.emplace_back(static_cast<Kind>(k), std::move(g));
    ASSERT_FALSE(cases.empty());
    const auto rules = read_rules(NV_UDEV_RULES);
    for (const auto& [kind, c] : cases) {
        SCOPED_TRACE(c.what);
        const auto opened = opened_by(kind, c.devices);
        EXPECT_EQ(opened.size(), c.devices.size()) << "the driver did not open every device of its glasses";
        for (UsbId id : opened) {
            for (const char* subsystem : {"hidraw", "usb"}) {
                bool granted = false;
                for (const Rule& rule : rules) granted = granted || rule.grants(subsystem, id);
                EXPECT_TRUE(granted) << "no " << subsystem << " rule for " << hex(id.vendor) << ":"
                                     << hex(id.product);
            }
        }
    }
}

}  // namespace
