#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform_io.hpp"

namespace base::out::detail {

namespace {
// A reader that went away must not kill the process: ignore SIGPIPE once, before the first write.
const bool g_sigpipe_ignored = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();
}  // namespace

void write_stdout_whole(std::string_view bytes) {
    (void)g_sigpipe_ignored;
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(STDOUT_FILENO, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
}

}  // namespace base::out::detail
