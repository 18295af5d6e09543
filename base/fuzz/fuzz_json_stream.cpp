// The socket reader's text splitter on any bytes, in pieces of varying sizes, with read
// boundaries and quiet spells long enough to drop open texts. Every text it hands on is one
// valid JSON text for the message reader, no text or dropped run passes the bound, it holds no
// more than the bound and a piece, where the reads are cut changes no text, and one valid text
// alone comes out whole.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_stream.hpp"
#include "jsonio/reader.hpp"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool one_json_text(std::string_view text) {
    jsonio::Reader reader(text);
    try {
        reader.skip_value();
        reader.finish();
        return true;
    } catch (const jsonio::Fault&) {
        return false;
    }
}

struct Run {
    std::vector<std::string> texts;
    std::size_t errors = 0;
};

enum class Settle { Never, Untimed, Timed };

// Feeds `bytes` in pieces whose sizes come from `sizes` (all at once without them). Unless
// `settle` is Never, each piece whose size byte is odd is followed by end_of_data(); Timed, by
// the clock's reading, which each piece moves on by its size byte times 8 ms (so a quiet of
// the bound comes after a few pieces).
Run split(std::string_view bytes, std::string_view sizes, std::size_t max, Settle settle) {
    base::json::TextSplitter splitter(max);
    Run run;
    auto drain = [&] {
        while (auto item = splitter.next()) {
            if (*item) {
                const std::string& text = **item;
                check(!text.empty() && text.size() <= max);
                check(!is_space(text.front()) && !is_space(text.back()));
                check(one_json_text(text));
                run.texts.push_back(text);
            } else {
                check(item->error().bytes.size() <= max);
                check(!item->error().message.empty());
                ++run.errors;
            }
        }
    };
    std::size_t at = 0, turn = 0;
    auto now = base::json::TextSplitter::Clock::time_point{};
    while (at < bytes.size()) {
        // No sizes: all of it in one piece.
        const auto size_byte =
            sizes.empty() ? std::uint8_t{0} : static_cast<std::uint8_t>(sizes[turn++ % sizes.size()]);
        const std::size_t piece =
            sizes.empty() ? bytes.size() - at : std::min<std::size_t>(1 + size_byte % 97, bytes.size() - at);
        splitter.feed(bytes.substr(at, piece));
        at += piece;
        drain();
        check(splitter.buffered() <= max + piece);
        now += std::chrono::milliseconds(8 * size_byte);
        if (settle != Settle::Never && (size_byte & 1)) {
            if (settle == Settle::Timed)
                splitter.end_of_data(now);
            else
                splitter.end_of_data();
            drain();
        }
    }
    splitter.end_of_data();
    drain();
    return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first byte picks the bound and how many bytes give the piece sizes.
    const std::size_t max = data[0] & 1 ? 64 : base::json::TextSplitter::kDefaultMaxText;
    const std::size_t size_bytes = std::min<std::size_t>(data[0] >> 1, size - 1);
    std::string_view sizes(reinterpret_cast<const char*>(data + 1), size_bytes);
    std::string_view bytes(reinterpret_cast<const char*>(data + 1 + size_bytes), size - 1 - size_bytes);

    const Run whole = split(bytes, {}, max, Settle::Never);
    const Run pieces = split(bytes, sizes, max, Settle::Never);
    check(pieces.texts == whole.texts);
    (void)split(bytes, sizes, max, Settle::Untimed);
    (void)split(bytes, sizes, max, Settle::Timed);

    // One valid text alone (the message reader's own check) is handed on whole.
    if (bytes.size() <= max && one_json_text(bytes)) {
        std::size_t begin = 0, end = bytes.size();
        while (is_space(bytes[begin])) ++begin;
        while (is_space(bytes[end - 1])) --end;
        check(whole.errors == 0);
        check(whole.texts.size() == 1 && whole.texts[0] == bytes.substr(begin, end - begin));
    }
    return 0;
}
