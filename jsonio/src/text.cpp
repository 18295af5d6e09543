#include "jsonio/text.hpp"

namespace jsonio {

void append_text_string(std::string& out, std::string_view value) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (std::size_t i = 0; i < value.size(); ++i) {
        char ch = value[i];
        auto c = static_cast<unsigned char>(ch);
        // U+0080..U+009F are control characters too: 0xC2 followed by 0x80..0x9F.
        if (c == 0xC2 && i + 1 < value.size()) {
            auto next = static_cast<unsigned char>(value[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                out.append("\\u{");
                out.push_back(hex[next >> 4]);
                out.push_back(hex[next & 0xF]);
                out.push_back('}');
                ++i;
                continue;
            }
        }
        switch (c) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\t': out.append("\\t"); break;
            case '\r': out.append("\\r"); break;
            case '\n': out.append("\\n"); break;
            case '\0': out.append("\\0"); break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out.append("\\u{");
                    if (c >= 0x10) out.push_back(hex[c >> 4]);
                    out.push_back(hex[c & 0xF]);
                    out.push_back('}');
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
}

}  // namespace jsonio
