#pragma once
// The library's replies to the app's calls: the action byte, then the payload.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jsonio/utf8.hpp"
#include "nuvikcore/abi.h"
#include "records/bytes.hpp"

namespace nuvikcore {

template <class F>
std::vector<std::uint8_t> success_reply(F&& write_payload) {
    records::wire::VectorSink sink;
    records::wire::Writer writer(sink);
    writer.u8(NV_ACTION_SUCCESS);
    write_payload(writer);
    return sink.take();
}
inline std::vector<std::uint8_t> unit_reply() {
    return success_reply([](records::wire::Writer&) {});
}
inline std::vector<std::uint8_t> message_reply(std::uint8_t action, std::string_view message) {
    records::wire::VectorSink sink;
    records::wire::Writer writer(sink);
    writer.u8(action);
    std::string text(message);
    if (!jsonio::is_utf8(text)) text = "(message was not valid UTF-8)";
    writer.string(text);
    return sink.take();
}
inline std::vector<std::uint8_t> error_reply(std::string_view message) {
    return message_reply(NV_ACTION_ERROR, message);
}
inline std::vector<std::uint8_t> panic_reply(std::string_view message) {
    return message_reply(NV_ACTION_PANIC, message);
}
inline std::vector<std::uint8_t> end_of_stream_reply() {
    return {NV_ACTION_END_OF_STREAM};
}

}  // namespace nuvikcore
