#include "records/messages.hpp"

#include "jsonio/jsonio.hpp"

namespace records {

std::string ClientMessage::to_json() const {
    return jsonio::to_json(*this);
}
jsonio::Result<ClientMessage> ClientMessage::from_json(std::string_view bytes) {
    return jsonio::from_json<ClientMessage>(bytes);
}
bool operator==(const ClientMessage& a, const ClientMessage& b) {
    return jsonio::equal(a, b);
}

jsonio::Result<ServerMessage> ServerMessage::from_json(std::string_view bytes) {
    return jsonio::from_json<ServerMessage>(bytes);
}
std::string ServerMessage::to_json() const {
    return jsonio::to_json(*this);
}
std::string ServerMessage::to_text() const {
    return jsonio::to_text(*this);
}
bool operator==(const ServerMessage& a, const ServerMessage& b) {
    return jsonio::equal(a, b);
}

}  // namespace records
