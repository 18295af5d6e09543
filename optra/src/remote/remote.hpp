#pragma once
// Remote glasses: ready orientations as 16-byte records (x, y, z, w little-endian f32) over TCP.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "optra/driver.hpp"

namespace optra::remote {

inline constexpr std::size_t kRecordSize = 16;
// A receive that gets nothing in this time hands back Idle, so the caller's loop goes on.
inline constexpr auto kReceiveTimeout = std::chrono::milliseconds(250);

// Joins the bytes of the stream into whole records; a partial record is never decoded.
class RecordBuffer {
  public:
    void append(std::span<const std::uint8_t> bytes);
    // The newest whole record buffered (older whole ones are dropped), or nothing yet.
    std::optional<Quaternion> take_newest();
    std::size_t buffered() const { return buffer_.size(); }

  private:
    std::vector<std::uint8_t> buffer_;
};

Quaternion decode_record(std::span<const std::uint8_t, kRecordSize> record);

DriverResult<GlassesDevicePtr> open_remote_glasses(const std::string& address);

}  // namespace optra::remote
