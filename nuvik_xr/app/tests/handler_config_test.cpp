// The handler settings: their JSON texts, their preferences, and the editors' validators.
#include <gtest/gtest.h>
#include <QSettings>
#include <QTemporaryDir>

#include <optional>
#include <string>

#include "foundation/storage_service.hpp"
#include "gamemode/handler_preferences.hpp"
#include "gamemode/mouse_event_handler_config.hpp"
#include "gamemode/network_protocol_config.hpp"
#include "models/handler_config_model.hpp"

using nvx::MouseEventHandlerConfig;
using nvx::NetworkProtocolConfig;

namespace {

const std::string kDefaultNetworkText =
    R"({"host":"127.0.0.1","port":4242,"enableYaw":true,"enablePitch":true,"enableRoll":true,)"
    R"("invertYaw":false,"invertPitch":false,"invertRoll":false,"sensitivity":2.0})";

std::string withMember(std::string text, const std::string& from, const std::string& to) {
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

}  // namespace

TEST(MouseEventHandlerConfig, DefaultTextAndRoundTrip) {
    EXPECT_EQ(MouseEventHandlerConfig::defaultConfig().toJson(), R"({"sensitivity":2000.0,"invert":false})");
    MouseEventHandlerConfig edited{1234.5, true};
    EXPECT_EQ(edited.toJson(), R"({"sensitivity":1234.5,"invert":true})");
    EXPECT_EQ(MouseEventHandlerConfig::fromJson(edited.toJson()), edited);
}

TEST(MouseEventHandlerConfig, ReadingAcceptsAndRefuses) {
    struct Case {
        const char* text;
        std::optional<MouseEventHandlerConfig> expected;
    };
    const Case cases[] = {
        {R"({"sensitivity":1500.0,"invert":true})", MouseEventHandlerConfig{1500, true}},
        {R"({"sensitivity":1.5e3})", MouseEventHandlerConfig{1500, false}},
        {R"({"sensitivity":300.0,"invert":null})", MouseEventHandlerConfig{300, false}},
        {R"( {"invert":false,"sensitivity":-2.5} )", MouseEventHandlerConfig{-2.5, false}},
        {R"({"sensitivity":2000,"invert":false})", std::nullopt},  // an integer literal
        {R"({"sensitivity":"2000.0"})", std::nullopt},
        {R"({"invert":false})", std::nullopt},
        {R"({"sensitivity":1.0,"invert":"yes"})", std::nullopt},
        {R"({"sensitivity":1.0,"invert":0})", std::nullopt},
        {R"({"sensitivity":1e999})", std::nullopt},  // not finite
        {R"({"sensitivity":1.0,"sensitivity":2.0})", std::nullopt},
        {R"([2000.0,false])", std::nullopt},
        {R"({"sensitivity":1.0} x)", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.expected)
            EXPECT_EQ(MouseEventHandlerConfig::fromJson(c.text), *c.expected);
        else
            EXPECT_THROW(MouseEventHandlerConfig::fromJson(c.text), std::runtime_error);
    }
}

TEST(NetworkProtocolConfig, DefaultTextAndRoundTrip) {
    EXPECT_EQ(NetworkProtocolConfig::defaultConfig().toJson(), kDefaultNetworkText);
    NetworkProtocolConfig edited{"::1", 5555, false, true, false, true, false, true, -0.25};
    EXPECT_EQ(NetworkProtocolConfig::fromJson(edited.toJson()), edited);
    EXPECT_EQ(NetworkProtocolConfig::fromJson(kDefaultNetworkText), NetworkProtocolConfig::defaultConfig());
}

TEST(NetworkProtocolConfig, ReadingRefusesMissingKeysAndWrongKinds) {
    const std::string refused[] = {
        withMember(kDefaultNetworkText, R"("host":"127.0.0.1",)", ""),
        withMember(kDefaultNetworkText, R"("port":4242,)", ""),
        withMember(kDefaultNetworkText, R"("enableRoll":true,)", ""),
        withMember(kDefaultNetworkText, R"(,"invertRoll":false)", ""),
        withMember(kDefaultNetworkText, R"(,"sensitivity":2.0)", ""),
        withMember(kDefaultNetworkText, R"("sensitivity":2.0)", R"("sensitivity":2)"),
        withMember(kDefaultNetworkText, R"("port":4242)", R"("port":4242.0)"),
        withMember(kDefaultNetworkText, R"("port":4242)", R"("port":"4242")"),
        withMember(kDefaultNetworkText, R"("host":"127.0.0.1")", R"("host":2130706433)"),
        withMember(kDefaultNetworkText, R"("invertYaw":false)", R"("invertYaw":null)"),
        // Ports that no datagram can go to.
        withMember(kDefaultNetworkText, R"("port":4242)", R"("port":70000)"),
        withMember(kDefaultNetworkText, R"("port":4242)", R"("port":0)"),
        withMember(kDefaultNetworkText, R"("port":4242)", R"("port":-1)"),
        withMember(kDefaultNetworkText, R"("sensitivity":2.0)", R"("sensitivity":-1e400)"),
        "[]",
    };
    for (const auto& text : refused) {
        SCOPED_TRACE(text);
        EXPECT_THROW(NetworkProtocolConfig::fromJson(text), std::runtime_error);
    }
}

class HandlerPreferences : public ::testing::Test {
  protected:
    void SetUp() override { storage.open(dir.filePath("preferences.json")); }
    QTemporaryDir dir;
    nvx::StorageService storage;
};

TEST_F(HandlerPreferences, AFreshStoreGivesTheDefaults) {
    EXPECT_EQ(nvx::mouseEventHandlerConfig(storage), MouseEventHandlerConfig::defaultConfig());
    EXPECT_EQ(nvx::openTrackConfig(storage), NetworkProtocolConfig::defaultConfig());
    EXPECT_EQ(nvx::steamVRConfig(storage), NetworkProtocolConfig::defaultConfig());
}

TEST_F(HandlerPreferences, EachRecordIsStoredAsCompactTextUnderItsKey) {
    NetworkProtocolConfig openTrack{"192.168.1.20", 4243, true, false, true, false, true, false, 1.5};
    NetworkProtocolConfig steamVR{"localhost", 4244, true, true, true, true, true, true, 3.0};
    nvx::setMouseEventHandlerConfig(storage, {2500, true});
    nvx::setOpenTrackConfig(storage, openTrack);
    nvx::setSteamVRConfig(storage, steamVR);
    storage.flush();

    QSettings& store = storage.store();
    EXPECT_EQ(store.value("mouseEventHandlerConfig").toString().toStdString(),
              R"({"sensitivity":2500.0,"invert":true})");
    EXPECT_EQ(store.value("steamVRConfig").toString().toStdString(), steamVR.toJson());

    nvx::StorageService reopened;
    reopened.open(dir.filePath("preferences.json"));
    EXPECT_EQ(nvx::mouseEventHandlerConfig(reopened), (MouseEventHandlerConfig{2500, true}));
    EXPECT_EQ(nvx::openTrackConfig(reopened), openTrack);
    EXPECT_EQ(nvx::steamVRConfig(reopened), steamVR);
}

TEST_F(HandlerPreferences, UnreadableRecordsFallBackToTheDefaultAndAreRemoved) {
    QSettings& store = storage.store();
    store.setValue("openTrackConfig", "not json");
    store.setValue("steamVRConfig", 12);  // not even text: still guarded for the streams
    store.setValue("mouseEventHandlerConfig", R"({"sensitivity":2000})");
    EXPECT_EQ(nvx::openTrackConfig(storage), NetworkProtocolConfig::defaultConfig());
    EXPECT_EQ(nvx::steamVRConfig(storage), NetworkProtocolConfig::defaultConfig());
    EXPECT_EQ(nvx::mouseEventHandlerConfig(storage), MouseEventHandlerConfig::defaultConfig());
    EXPECT_FALSE(store.contains("openTrackConfig"));
    EXPECT_FALSE(store.contains("steamVRConfig"));
    EXPECT_FALSE(store.contains("mouseEventHandlerConfig"));
}

TEST_F(HandlerPreferences, AMouseRecordThatIsNotTextIsTheCallersError) {
    storage.store().setValue("mouseEventHandlerConfig", true);
    EXPECT_THROW(nvx::mouseEventHandlerConfig(storage), std::runtime_error);
    EXPECT_TRUE(storage.store().contains("mouseEventHandlerConfig"));
}

TEST_F(HandlerPreferences, NoRecordThatIsNotANumberIsEverStored) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(nvx::setMouseEventHandlerConfig(storage, {nan, false}), std::invalid_argument);
    NetworkProtocolConfig stream;
    stream.sensitivity = std::numeric_limits<double>::infinity();
    EXPECT_THROW(nvx::setOpenTrackConfig(storage, stream), std::invalid_argument);
    EXPECT_FALSE(storage.store().contains("mouseEventHandlerConfig"));
    EXPECT_FALSE(storage.store().contains("openTrackConfig"));
}

struct ValidatorCase {
    std::optional<std::string> (*validator)(const QString&);
    const char* text;
    const char* message;  // nullptr: valid
};

TEST(HandlerValidators, MessagesAsTheEditorsShowThem) {
    const char* kHost = "Please enter a valid IP address or \"localhost\"";
    const char* kPort = "Port must be a number between 1 and 65535";
    const ValidatorCase cases[] = {
        {nvx::validateMouseSensitivity, "", "Sensitivity is required"},
        {nvx::validateMouseSensitivity, "abc", "Please enter a valid number"},
        {nvx::validateMouseSensitivity, "1e999", "Please enter a valid number"},
        {nvx::validateMouseSensitivity, "nan", "Please enter a valid number"},
        {nvx::validateMouseSensitivity, "0", "Sensitivity must be greater than 0"},
        {nvx::validateMouseSensitivity, "-5", "Sensitivity must be greater than 0"},
        {nvx::validateMouseSensitivity, "10000.5", "Sensitivity should not exceed 10000"},
        {nvx::validateMouseSensitivity, "10000", nullptr},
        {nvx::validateMouseSensitivity, " 2.5e3 ", nullptr},
        {nvx::validateMouseSensitivity, "0.001", nullptr},
        {nvx::validateNetworkSensitivity, "", "Sensitivity is required"},
        {nvx::validateNetworkSensitivity, "fast", "Please enter a valid number"},
        {nvx::validateNetworkSensitivity, "-1", nullptr},
        {nvx::validateNetworkSensitivity, "0", nullptr},
        {nvx::validateHost, "", "Host is required"},
        {nvx::validateHost, "localhost", nullptr},
        {nvx::validateHost, "192.168.1.20", nullptr},
        {nvx::validateHost, "300.1.1.1", nullptr},  // passes the pattern; fails when sending
        {nvx::validateHost, "Localhost", kHost},
        {nvx::validateHost, "my-pc", kHost},
        {nvx::validateHost, "192.168.1", kHost},
        {nvx::validateHost, " 127.0.0.1", kHost},
        {nvx::validateHost, "localhost\n", kHost},
        {nvx::validateHost, "\u0661\u0662\u0667.0.0.1", kHost},  // digits of another script
        {nvx::validatePort, "", "Port is required"},
        {nvx::validatePort, "0", kPort},
        {nvx::validatePort, "65536", kPort},
        {nvx::validatePort, "4242x", kPort},
        {nvx::validatePort, "99999999999999999999", kPort},
        {nvx::validatePort, "65535", nullptr},
        {nvx::validatePort, " 4242 ", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto message = c.validator(QString::fromUtf8(c.text));
        if (c.message)
            EXPECT_EQ(message, std::optional<std::string>(c.message));
        else
            EXPECT_EQ(message, std::nullopt);
    }
}

TEST(HandlerConfigViews, RecordsFromTheFieldsAreTrimmedAndParsed) {
    nvx::HandlerConfigModel views;
    QVariantMap network = views.networkConfigFromFields(" localhost ", " 4243 ", " -0.5 ", true, false, true,
                                                        false, true, false);
    EXPECT_EQ(nvx::networkConfigFromVariant(network),
              (NetworkProtocolConfig{"localhost", 4243, true, false, true, false, true, false, -0.5}));
    EXPECT_EQ(nvx::mouseConfigFromVariant(views.mouseConfigFromFields(" 1500 ", true)),
              (MouseEventHandlerConfig{1500, true}));
    EXPECT_TRUE(views.mouseConfigFromFields("x", true).isEmpty());
    EXPECT_EQ(views.realText(2000), "2000.0");
    EXPECT_EQ(views.realText(0.25), "0.25");
    QVariantMap wrongPort = nvx::toVariant(NetworkProtocolConfig{});
    wrongPort["port"] = 70000;
    EXPECT_THROW(nvx::networkConfigFromVariant(wrongPort), std::runtime_error);
}
