#include "jsonio/utf8.hpp"

namespace jsonio {

std::optional<std::string> utf8_error(std::string_view bytes) {
    if (is_utf8(bytes)) return std::nullopt;
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Sequence sequence = utf8_sequence(bytes, i);
        if (sequence.kind == Utf8Sequence::Kind::Cut)
            return "incomplete utf-8 byte sequence from index " + std::to_string(i);
        if (sequence.kind == Utf8Sequence::Kind::Invalid)
            return "invalid utf-8 sequence of " + std::to_string(sequence.length) + " bytes from index " +
                   std::to_string(i);
        i += sequence.length;
    }
    return std::nullopt;
}

std::string valid_utf8(std::string_view bytes) {
    if (is_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Sequence sequence = utf8_sequence(bytes, i);
        if (sequence.kind == Utf8Sequence::Kind::Valid)
            out.append(bytes.substr(i, sequence.length));
        else
            out.append("\xEF\xBF\xBD");  // U+FFFD
        i += sequence.length;
    }
    return out;
}

}  // namespace jsonio
