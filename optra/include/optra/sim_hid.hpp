#pragma once
// A scripted HID backend for tests: devices with their ids and strings, reports queued for
// reading, answers produced by writes, injected errors and time-outs, and a log of writes.
// Reads never wait: an empty script reads as a time-out (0 bytes) at once.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "optra/hid.hpp"

namespace optra::sim {

using Bytes = std::vector<std::uint8_t>;

// One step of a device's read script.
struct ReadStep {
    enum class Kind { Report, Timeout, Error };
    Kind kind = Kind::Report;
    Bytes bytes;        // Report
    std::string error;  // Error

    static ReadStep report(Bytes b) { return {Kind::Report, std::move(b), {}}; }
    static ReadStep timeout() { return {Kind::Timeout, {}, {}}; }
    static ReadStep fail(std::string text) { return {Kind::Error, {}, std::move(text)}; }
};

class SimDevice {
  public:
    explicit SimDevice(HidDeviceInfo info) : info_(std::move(info)) {}

    const HidDeviceInfo& info() const { return info_; }

    // Read script.
    void push_report(Bytes bytes);
    void push_timeout();
    void push_read_error(std::string text);
    // Answers to writes: called with each written buffer, its steps join the read script.
    using Responder = std::function<std::vector<ReadStep>(const Bytes& written)>;
    void set_responder(Responder responder);
    // Injected failures.
    void fail_open(std::string text);
    void fail_next_write(std::string text);
    void fail_all_writes(std::string text);
    void fail_set_nonblocking(std::string text);

    // What the driver did.
    std::vector<Bytes> writes() const;
    std::vector<int> read_timeouts() const;
    std::vector<bool> nonblocking_calls() const;
    int open_count() const;
    int close_count() const;
    bool is_open() const;
    std::size_t pending_reads() const;

    // Used by the simulated handle.
    struct Access;

  private:
    friend struct Access;
    mutable std::mutex mutex_;
    HidDeviceInfo info_;
    std::deque<ReadStep> script_;
    Responder responder_;
    std::optional<std::string> open_error_;
    std::optional<std::string> next_write_error_;
    std::optional<std::string> all_writes_error_;
    std::optional<std::string> nonblocking_error_;
    std::vector<Bytes> writes_;
    std::vector<int> read_timeouts_;
    std::vector<bool> nonblocking_calls_;
    int opens_ = 0;
    int closes_ = 0;
};

class SimHidBackend final : public HidBackend {
  public:
    // Devices appear in the enumeration in the order they were added.
    std::shared_ptr<SimDevice> add_device(HidDeviceInfo info);
    void fail_init(std::string text) { init_error_ = std::move(text); }
    void fail_enumerate(std::string text) { enumerate_error_ = std::move(text); }
    int enumerate_count() const { return enumerations_; }
    // Every open call, as "path:<path>" or "id:<vid>:<pid>" (hex).
    std::vector<std::string> open_log() const;

    base::Result<void, std::string> init() override;
    base::Result<std::vector<HidDeviceInfo>, std::string> enumerate() override;
    base::Result<HidDevicePtr, std::string> open_path(const std::string& path) override;
    base::Result<HidDevicePtr, std::string> open(std::uint16_t vendor_id, std::uint16_t product_id) override;

  private:
    base::Result<HidDevicePtr, std::string> open_device(const std::shared_ptr<SimDevice>& device);
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<SimDevice>> devices_;
    std::optional<std::string> init_error_;
    std::optional<std::string> enumerate_error_;
    std::vector<std::string> open_log_;
    int enumerations_ = 0;
};

// A device record with the fields the drivers read.
HidDeviceInfo device_info(std::string path, std::uint16_t vendor_id, std::uint16_t product_id,
                          std::int32_t interface_number = -1,
                          std::optional<std::string> product_string = std::nullopt);

}  // namespace optra::sim
