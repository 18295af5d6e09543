#include "tapix/events.hpp"

#include <array>
#include <string_view>

namespace tapix {

std::string to_string(const HookListenError& error) {
    static constexpr std::array<std::string_view, 9> kNames = {"KeyHookError",
                                                               "MouseHookError",
                                                               "EventTapError",
                                                               "LoopSourceError",
                                                               "MissingDisplayError",
                                                               "KeyboardError",
                                                               "RecordContextEnablingError",
                                                               "RecordContextError",
                                                               "XRecordExtensionError"};
    std::string text(kNames[static_cast<std::size_t>(error.kind)]);
    if (error.kind == HookListenError::Kind::KeyHookError ||
        error.kind == HookListenError::Kind::MouseHookError)
        text += "(" + std::to_string(error.code) + ")";
    return text;
}

}  // namespace tapix
