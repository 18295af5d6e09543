#include "convert.hpp"

namespace nuvikcore::convert {

namespace {

template <class To, class From>
To converted(const From& from) {
    To to{};
    detail::assign(to, from);
    return to;
}

}  // namespace

records::RenderingWindow to_native(const common_qov::RenderingWindow& w) {
    return converted<records::RenderingWindow>(w);
}
common_qov::RenderingWindow from_native(const records::RenderingWindow& w) {
    return converted<common_qov::RenderingWindow>(w);
}
records::ArDeviceType to_native(const common_qov::ArDeviceType& t) {
    return converted<records::ArDeviceType>(t);
}
common_qov::ArDeviceType from_native(const records::ArDeviceType& t) {
    return converted<common_qov::ArDeviceType>(t);
}
records::ImmersiveAsset to_native(const common_qov::ImmersiveAsset& a) {
    return converted<records::ImmersiveAsset>(a);
}
common_qov::ImmersiveAsset from_native(const records::ImmersiveAsset& a) {
    return converted<common_qov::ImmersiveAsset>(a);
}
common_qov::CliArgs from_native(const records::CliArgs& a) {
    return converted<common_qov::CliArgs>(a);
}
ipc_messages::ServerMessage from_native(const records::ServerMessage& m) {
    return converted<ipc_messages::ServerMessage>(m);
}
records::ClientMessage to_native(const ipc_messages::ClientMessage& m) {
    return converted<records::ClientMessage>(m);
}
records::FusionEvent to_native(const ar_bridge::FusionEvent& e) {
    return converted<records::FusionEvent>(e);
}

}  // namespace nuvikcore::convert
