#include "remote/remote.hpp"

#include "base/out.hpp"
#include "net.hpp"
#include "text.hpp"

namespace optra::remote {

namespace {

class RemoteGlasses final : public GlassesDevice {
  public:
    explicit RemoteGlasses(net::TcpStream stream) : stream_(std::move(stream)) {}

    DriverResult<DriverEvent> next_event() override {
        for (;;) {
            if (auto quaternion = records_.take_newest()) return *quaternion;
            std::array<std::uint8_t, 1024> buffer{};
            auto n = stream_.receive(buffer, kReceiveTimeout);
            if (!n) {
                if (n.error().is_timeout()) return Idle{};
                return base::make_unexpected(DriverError::io(n.error()));
            }
            if (*n == 0) return base::make_unexpected(DriverError::other("No data received from socket"));
            records_.append(std::span<const std::uint8_t>(buffer).first(*n));
        }
    }

    std::string_view model_name() const override { return "Remote"; }

  private:
    net::TcpStream stream_;
    RecordBuffer records_;
};

}  // namespace

Quaternion decode_record(std::span<const std::uint8_t, kRecordSize> record) {
    const float x = detail::read_f32_le(record, 0);
    const float y = detail::read_f32_le(record, 4);
    const float z = detail::read_f32_le(record, 8);
    const float w = detail::read_f32_le(record, 12);
    return Quaternion{w, x, y, z};
}

void RecordBuffer::append(std::span<const std::uint8_t> bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

std::optional<Quaternion> RecordBuffer::take_newest() {
    const std::size_t whole = buffer_.size() / kRecordSize;
    if (whole == 0) return std::nullopt;
    const std::size_t newest = (whole - 1) * kRecordSize;
    Quaternion q =
        decode_record(std::span<const std::uint8_t, kRecordSize>(buffer_.data() + newest, kRecordSize));
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(whole * kRecordSize));
    return q;
}

DriverResult<GlassesDevicePtr> open_remote_glasses(const std::string& address) {
    auto endpoints = net::resolve(address);
    if (!endpoints) return base::make_unexpected(DriverError::io(endpoints.error()));
    auto stream = net::TcpStream::connect(*endpoints, std::nullopt);
    if (!stream) return base::make_unexpected(DriverError::io(stream.error()));
    auto local = stream->local_address();
    if (!local) return base::make_unexpected(DriverError::io(local.error()));
    base::out::line("Local IP address: {}", *local);
    return GlassesDevicePtr(std::make_unique<RemoteGlasses>(std::move(*stream)));
}

}  // namespace optra::remote
