// The bridge's byte codec on any bytes: every record and primitive list either reads or fails
// with a DecodeError (nothing else is thrown, nothing is allocated past what the bytes can
// hold), and whatever reads writes back to bytes that read to the same bytes again.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "records/bridge.hpp"

namespace {

namespace codec = records::codec;
namespace wire = records::wire;

void check(bool ok) {
    if (!ok) __builtin_trap();
}

template <class Read, class Write>
void round_trip(std::span<const std::uint8_t> bytes, Read read, Write write) {
    std::vector<std::uint8_t> first;
    try {
        wire::Reader r(bytes);
        auto value = read(r);
        check(r.position() <= bytes.size());
        wire::VectorSink sink;
        wire::Writer w(sink);
        write(w, value);
        first = sink.take();
    } catch (const wire::DecodeError&) {
        return;
    }
    // What was written reads again, all of it, and writes the same bytes.
    wire::Reader again(first);
    auto value = read(again);
    check(again.remaining() == 0);
    wire::VectorSink sink;
    wire::Writer w(sink);
    write(w, value);
    check(sink.bytes() == first);
}

template <class T>
auto with(T (*read)(wire::Reader&)) {
    return [read](wire::Reader& r) { return read(r); };
}
auto writer() {
    return [](wire::Writer& w, const auto& value) { codec::write(w, value); };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::span<const std::uint8_t> bytes(data + 1, size - 1);
    switch (data[0] % 16) {
        case 0: round_trip(bytes, with(codec::read<records::RenderingWindow>), writer()); break;
        case 1: round_trip(bytes, with(codec::read<records::ArDeviceType>), writer()); break;
        case 2: round_trip(bytes, with(codec::read<records::ImmersiveAsset>), writer()); break;
        case 3: round_trip(bytes, with(codec::read<records::ServerMessage>), writer()); break;
        case 4: round_trip(bytes, with(codec::read<records::ClientMessage>), writer()); break;
        case 5: round_trip(bytes, with(codec::read<records::FusionEvent>), writer()); break;
        case 6: round_trip(bytes, with(codec::read<records::ArDevice>), writer()); break;
        case 7: round_trip(bytes, with(codec::read<records::Target>), writer()); break;
        case 8: round_trip(bytes, with(codec::read<records::VirtualDisplayConfig>), writer()); break;
        case 9: round_trip(bytes, with(codec::read<records::CliArgs>), writer()); break;
        case 10:
            round_trip(
                bytes, [](wire::Reader& r) { return r.string(); },
                [](wire::Writer& w, const std::string& s) { w.string(s); });
            break;
        case 11:
            round_trip(
                bytes, [](wire::Reader& r) { return r.u32_list(); },
                [](wire::Writer& w, const std::vector<std::uint32_t>& v) { w.u32_list(v); });
            break;
        case 12:
            round_trip(
                bytes, [](wire::Reader& r) { return r.bytes(); },
                [](wire::Writer& w, const std::vector<std::uint8_t>& v) { w.bytes(v); });
            break;
        case 13:
            // A list of lists of optional strings: counts inside counts.
            round_trip(
                bytes,
                [](wire::Reader& r) {
                    return r.list(
                        [&] { return r.list([&] { return r.option([&] { return r.string(); }); }); });
                },
                [](wire::Writer& w, const std::vector<std::vector<std::optional<std::string>>>& v) {
                    w.list(v, [&](const auto& inner) {
                        w.list(inner, [&](const auto& item) {
                            w.option(item, [&](const auto& s) { w.string(s); });
                        });
                    });
                });
            break;
        case 14:
            round_trip(
                bytes, [](wire::Reader& r) { return r.f32_list(); },
                [](wire::Writer& w, const std::vector<float>& v) { w.f32_list(v); });
            break;
        default:
            round_trip(
                bytes, [](wire::Reader& r) { return r.enumeration(5); },
                [](wire::Writer& w, std::int32_t v) { w.index(v); });
            break;
    }
    return 0;
}
