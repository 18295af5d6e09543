// libFuzzer target: any bytes given to the reader end in a value or a fault text, never in a
// crash; a value that reads writes back to a text that reads to the same value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common_qov/data/ar_space_display_setup.hpp"
#include "jsonio/jsonio.hpp"
#include "jsonio/utf8.hpp"
#include "records/cli_args.hpp"
#include "records/messages.hpp"
#include "skydeck/data/app_state.hpp"
#include "skydeck/data/glass_state.hpp"
#include "skydeck/data/global_hotkeys.hpp"
#include "skydeck/data/input_controller.hpp"

namespace {

struct AnyValue {};

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// Whether the text holds a number with an exponent or with very many digits.
bool may_overflow(std::string_view text) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool digit = c >= '0' && c <= '9';
        run = digit ? run + 1 : 0;
        if (run > 300) return true;
        if ((c == 'e' || c == 'E') && i > 0 && text[i - 1] >= '0' && text[i - 1] <= '9') return true;
    }
    return false;
}

void check_fault(std::string_view text, const jsonio::Error& e) {
    check(!e.message.empty());
    check(e.line >= 1 && e.column <= text.size());
    auto full = e.text();
    check(full.size() > e.message.size() && full.find(" at line ") != std::string::npos);
}

template <class T>
void round_trip(std::string_view text) {
    auto first = jsonio::from_json<T>(text);
    if (!first) {
        check_fault(text, first.error());
        return;
    }
    for (auto style : {jsonio::Style::Compact, jsonio::Style::Pretty}) {
        auto written = jsonio::to_json(*first, style);
        check(!jsonio::utf8_error(written));
        auto again = jsonio::from_json<T>(written);
        check(again.has_value());
        check(*again == *first);
    }
    (void)jsonio::to_text(*first);
}

template <class T>
void round_trip_sum(std::string_view text) {
    auto first = jsonio::from_json<T>(text);
    if (!first) {
        check_fault(text, first.error());
        return;
    }
    auto again = jsonio::from_json<T>(jsonio::to_json(*first));
    check(again.has_value() && jsonio::equal(*again, *first));
    (void)jsonio::to_text(*first);
}

}  // namespace

template <>
struct jsonio::Codec<AnyValue> {
    static void read(Reader& r, AnyValue&) { r.skip_value(); }
};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto any = jsonio::from_json<AnyValue>(text);
    if (!any)
        check_fault(text, any.error());
    else
        check(!jsonio::utf8_error(text));  // a text that reads is valid UTF-8
    // An independent reader agrees on what is JSON, apart from the nesting limit, the byte
    // order mark that nlohmann skips and a NUL byte, where nlohmann stops reading.
    bool bom = text.substr(0, 3) == "\xEF\xBB\xBF" || text.find('\0') != std::string_view::npos;
    bool too_deep = !any && any.error().message == "recursion limit exceeded";
    if (!bom && !too_deep) {
        bool theirs = nlohmann::json::accept(text);
        if (theirs) check(any.has_value());
        // nlohmann also refuses numbers beyond the double range, which are skipped here.
        else
            check(!any.has_value() || may_overflow(text));
    }
    round_trip_sum<records::ServerMessage>(text);
    round_trip_sum<records::ClientMessage>(text);
    round_trip<records::CliArgs>(text);
    round_trip<common_qov::ArSpaceDisplaySetup>(text);
    round_trip<skydeck::data::GlassState>(text);
    round_trip<skydeck::data::AppSettings>(text);
    round_trip<skydeck::data::InputController>(text);
    round_trip<skydeck::hotkey::GlobalHotKeys>(text);
    round_trip<std::vector<double>>(text);
    round_trip<std::vector<float>>(text);
    round_trip<std::vector<std::string>>(text);
    return 0;
}
