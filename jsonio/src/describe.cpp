#include "jsonio/describe.hpp"

namespace jsonio::detail {

std::string one_of(std::span<const std::string_view> names) {
    std::string s;
    auto quoted = [&](std::string_view n) {
        s.push_back('`');
        s.append(n);
        s.push_back('`');
    };
    switch (names.size()) {
        case 0: return "there are no variants";
        case 1:
            s = "expected ";
            quoted(names[0]);
            return s;
        case 2:
            s = "expected ";
            quoted(names[0]);
            s.append(" or ");
            quoted(names[1]);
            return s;
        default:
            s = "expected one of ";
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (i) s.append(", ");
                quoted(names[i]);
            }
            return s;
    }
}

void unknown_variant(Reader& r, std::string_view found, std::span<const std::string_view> names) {
    r.fail("unknown variant `" + std::string(found) + "`, " + one_of(names));
}

std::size_t find_name(std::span<const std::string_view> names, std::string_view name) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return i;
    return names.size();
}

}  // namespace jsonio::detail
