#include <fmt/format.h>

#include "optra/driver.hpp"
#include "text.hpp"

namespace optra {

std::string_view io_error_kind_name(IoError::Kind kind) {
    switch (kind) {
        case IoError::Kind::Other: return "Other";
        case IoError::Kind::NotFound: return "NotFound";
        case IoError::Kind::ConnectionRefused: return "ConnectionRefused";
        case IoError::Kind::ConnectionReset: return "ConnectionReset";
        case IoError::Kind::ConnectionAborted: return "ConnectionAborted";
        case IoError::Kind::NotConnected: return "NotConnected";
        case IoError::Kind::AddrInUse: return "AddrInUse";
        case IoError::Kind::AddrNotAvailable: return "AddrNotAvailable";
        case IoError::Kind::NetworkUnreachable: return "NetworkUnreachable";
        case IoError::Kind::HostUnreachable: return "HostUnreachable";
        case IoError::Kind::TimedOut: return "TimedOut";
        case IoError::Kind::WouldBlock: return "WouldBlock";
        case IoError::Kind::InvalidInput: return "InvalidInput";
        case IoError::Kind::UnexpectedEof: return "UnexpectedEof";
        case IoError::Kind::Interrupted: return "Interrupted";
    }
    return "Other";
}

std::string IoError::debug() const {
    if (os_code)
        return fmt::format("Os {{ code: {}, kind: {}, message: {} }}", *os_code, io_error_kind_name(kind),
                           detail::debug_quote(message));
    return fmt::format("Custom {{ kind: {}, error: {} }}", io_error_kind_name(kind),
                       detail::debug_quote(message));
}

DriverError DriverError::io(IoError error) {
    DriverError e(Kind::IoError);
    e.io_ = std::move(error);
    return e;
}

DriverError DriverError::hid(std::string message) {
    DriverError e(Kind::HidError);
    e.text_ = std::move(message);
    return e;
}

DriverError DriverError::other(std::string_view fixed_text) {
    DriverError e(Kind::Other);
    e.text_ = std::string(fixed_text);
    return e;
}

DriverError DriverError::other_string(std::string text) {
    DriverError e(Kind::OtherString);
    e.text_ = std::move(text);
    return e;
}

std::string DriverError::display() const {
    switch (kind_) {
        case Kind::IoError: return "I/O error";
        case Kind::HidError: return "Hidapi error";
        case Kind::NotFound: return "Glasses not found";
        case Kind::NotImplemented: return "Not implemented for these glasses";
        case Kind::PacketTimeout: return "Packet timeout";
        case Kind::Other:
        case Kind::OtherString: return text_;
    }
    return text_;
}

std::string DriverError::debug() const {
    switch (kind_) {
        case Kind::IoError: return fmt::format("IoError({})", io_ ? io_->debug() : std::string());
        case Kind::HidError:
            return fmt::format("HidError(HidApiError {{ message: {} }})", detail::debug_quote(text_));
        case Kind::NotFound: return "NotFound";
        case Kind::NotImplemented: return "NotImplemented";
        case Kind::PacketTimeout: return "PacketTimeout";
        case Kind::Other: return fmt::format("Other({})", detail::debug_quote(text_));
        case Kind::OtherString: return fmt::format("OtherString({})", detail::debug_quote(text_));
    }
    return {};
}

}  // namespace optra
