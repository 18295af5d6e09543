#include <fmt/format.h>

#include "lodex/error.hpp"

namespace lodex {

InnerError io_error(const std::error_code& code) {
    std::string message = code.message();
    return {fmt::format("{} (os error {})", message, code.value()),
            fmt::format("Os {{ code: {}, message: \"{}\" }}", code.value(), message)};
}

std::string_view kind_name(PersistentResourceError::Kind kind) {
    switch (kind) {
        case PersistentResourceError::Kind::Filesystem: return "Filesystem";
        case PersistentResourceError::Kind::Encoding: return "Encoding";
        case PersistentResourceError::Kind::JsonDeserialization: return "JsonDeserialization";
        case PersistentResourceError::Kind::JsonSerialization: return "JsonSerialization";
    }
    return "?";
}

std::string PersistentResourceError::debug() const {
    return fmt::format("{}({})", kind_name(kind_), inner_.debug);
}

}  // namespace lodex
