#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/logger.hpp"

namespace nvx {

namespace {

// "binary(mangled+0x1f) [0x…]" -> the demangled name, or the text as it is.
std::string frame_text(const char* symbol) {
    std::string text = symbol;
    auto open = text.find('(');
    auto plus = text.find('+', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return text;
    std::string mangled = text.substr(open + 1, plus - open - 1);
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
    if (status != 0 || !name) return text;
    return std::string(name.get()) + " (" + text.substr(0, open) + ")";
}

}  // namespace

std::vector<std::string> caller_stack(std::size_t limit) {
    void* frames[32];
    int count = backtrace(frames, 32);
    std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, count), &std::free);
    std::vector<std::string> lines;
    if (!symbols) return lines;
    for (int i = 0; i < count && lines.size() < limit; ++i) {
        std::string text = frame_text(symbols.get()[i]);
        if (text.empty()) continue;
        // The facility's own frames say nothing about where the error was logged.
        if (text.find("nvx::caller_stack") != std::string::npos ||
            text.find("nvx::logError") != std::string::npos)
            continue;
        lines.push_back("#" + std::to_string(lines.size()) + "   " + text);
    }
    return lines;
}

}  // namespace nvx
