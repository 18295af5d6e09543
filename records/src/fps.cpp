#include "records/fps.hpp"

#include <charconv>

namespace records {

std::string as_text(Fps fps) {
    switch (fps) {
        case Fps::F30: return "30";
        case Fps::F60: return "60";
        case Fps::F75: return "75";
        case Fps::F90: return "90";
        case Fps::F120: return "120";
    }
    return "60";
}

std::uint32_t value(Fps fps) {
    std::string text = as_text(fps);
    std::uint32_t n = 0;
    std::from_chars(text.data(), text.data() + text.size(), n);
    return n;
}

}  // namespace records
