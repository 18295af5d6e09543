// A stand-in for the renderer program, started by the renderer service in tests. It writes its
// arguments (one a line) to the file named by FAKE_RENDERER_ARGS, prints FAKE_RENDERER_FLOOD
// bytes of lines if that is set, then a line on each output with a two-byte character in it,
// then exits with FAKE_RENDERER_EXIT or, without it, waits until it is ended.
//
// With FAKE_RENDERER_PIECES it prints the pieces that file lists instead of the two lines, one
// a line as "out HEX" or "err HEX" (the bytes in hexadecimal), each in a write of its own and
// only once the log named by FAKE_RENDERER_LOG has an entry for each piece before it, and ends
// only once it has one for the last: so each piece reaches the app as a chunk of its own.
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string read(const char* file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The log's entries of the child's output.
int entries(const std::string& log) {
    int n = 0;
    for (const char* head : {" Stdout ", " Stderr: "})
        for (auto at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) ++n;
    return n;
}

void print_pieces(const char* pieces, const char* log) {
    std::istringstream lines(read(pieces));
    const int before = log ? entries(read(log)) : 0;
    int written = 0;
    // At most half a minute for the app to take the last piece in.
    auto taken = [&] {
        for (int i = 0; i < 3000 && log && entries(read(log)) < before + written; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    for (std::string channel, hex; lines >> channel >> hex;) {
        taken();
        std::string bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        const int fd = channel == "err" ? STDERR_FILENO : STDOUT_FILENO;
        if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return;
        ++written;
    }
    taken();
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* file = std::getenv("FAKE_RENDERER_ARGS")) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
    }
    if (const char* flood = std::getenv("FAKE_RENDERER_FLOOD")) {
        const std::string line = std::string(99, '#') + '\n';
        for (long long left = std::atoll(flood); left > 0; left -= static_cast<long long>(line.size()))
            std::fwrite(line.data(), 1, line.size(), stdout);
    }
    if (const char* pieces = std::getenv("FAKE_RENDERER_PIECES")) {
        std::fflush(stdout);
        print_pieces(pieces, std::getenv("FAKE_RENDERER_LOG"));
    } else {
        std::fputs("caf\xc3\xa9 out\n", stdout);
        std::fflush(stdout);
        std::fputs("caf\xc3\xa9 err\n", stderr);
        std::fflush(stderr);
    }
    if (const char* code = std::getenv("FAKE_RENDERER_EXIT")) return std::atoi(code);
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}
