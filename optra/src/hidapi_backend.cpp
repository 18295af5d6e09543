// The real HID backend over hidapi (hidraw on Linux).
#include <hidapi.h>

#include <climits>
#include <cwchar>

#include "optra/hid.hpp"

namespace optra {

namespace {

std::string narrow(const wchar_t* text) {
    std::string out;
    if (text == nullptr) return out;
    for (; *text != L'\0'; ++text) {
        // NOLINTNEXTLINE(bugprone-signed-char-misuse): a wide character is a whole code point
        auto cp = static_cast<std::uint32_t>(*text);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::optional<std::string> optional_text(const wchar_t* text) {
    if (text == nullptr) return std::nullopt;
    return narrow(text);
}

std::string last_error(hid_device* device) {
    const wchar_t* text = hid_error(device);
    if (text == nullptr) return "unknown HID error";
    return narrow(text);
}

class HidapiDevice final : public HidDevice {
  public:
    explicit HidapiDevice(hid_device* device) : device_(device) {}
    ~HidapiDevice() override { hid_close(device_); }

    base::Result<std::size_t, std::string> write(std::span<const std::uint8_t> data) override {
        int n = hid_write(device_, data.data(), data.size());
        if (n < 0) return base::make_unexpected(last_error(device_));
        return static_cast<std::size_t>(n);
    }

    base::Result<std::size_t, std::string> read_timeout(std::span<std::uint8_t> buffer,
                                                        int timeout_ms) override {
        int n = hid_read_timeout(device_, buffer.data(), buffer.size(), timeout_ms);
        if (n < 0) return base::make_unexpected(last_error(device_));
        return static_cast<std::size_t>(n);
    }

    base::Result<void, std::string> set_nonblocking(bool nonblocking) override {
        if (hid_set_nonblocking(device_, nonblocking ? 1 : 0) < 0)
            return base::make_unexpected(last_error(device_));
        return {};
    }

  private:
    hid_device* device_;
};

class HidapiBackend final : public HidBackend {
  public:
    base::Result<void, std::string> init() override {
        if (hid_init() < 0) return base::make_unexpected(last_error(nullptr));
        return {};
    }

    base::Result<std::vector<HidDeviceInfo>, std::string> enumerate() override {
        std::vector<HidDeviceInfo> list;
        hid_device_info* head = hid_enumerate(0, 0);
        // hidapi answers an empty list and a failed one alike; its error tells them apart
        // ("Success" when nothing failed).
        if (head == nullptr) {
            std::string reason = last_error(nullptr);
            if (reason != "Success") return base::make_unexpected(std::move(reason));
        }
        for (hid_device_info* it = head; it != nullptr; it = it->next) {
            HidDeviceInfo info;
            info.path = it->path != nullptr ? it->path : "";
            info.vendor_id = it->vendor_id;
            info.product_id = it->product_id;
            info.serial_number = optional_text(it->serial_number);
            info.release_number = it->release_number;
            info.manufacturer_string = optional_text(it->manufacturer_string);
            info.product_string = optional_text(it->product_string);
            info.usage_page = it->usage_page;
            info.usage = it->usage;
            info.interface_number = it->interface_number;
            list.push_back(std::move(info));
        }
        hid_free_enumeration(head);
        return list;
    }

    base::Result<HidDevicePtr, std::string> open_path(const std::string& path) override {
        hid_device* device = hid_open_path(path.c_str());
        if (device == nullptr) return base::make_unexpected(last_error(nullptr));
        return HidDevicePtr(new HidapiDevice(device));
    }

    base::Result<HidDevicePtr, std::string> open(std::uint16_t vendor_id, std::uint16_t product_id) override {
        hid_device* device = hid_open(vendor_id, product_id, nullptr);
        if (device == nullptr) return base::make_unexpected(last_error(nullptr));
        return HidDevicePtr(new HidapiDevice(device));
    }
};

}  // namespace

std::shared_ptr<HidBackend> make_hidapi_backend() {
    return std::make_shared<HidapiBackend>();
}

}  // namespace optra
