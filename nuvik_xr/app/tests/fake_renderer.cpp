// A stand-in for the renderer program, started by the renderer service in tests. It writes its
// arguments (one a line) to the file named by FAKE_RENDERER_ARGS, prints FAKE_RENDERER_FLOOD
// bytes of lines if that is set, then a line on each output with a two-byte character in it,
// then exits with FAKE_RENDERER_EXIT or, without it, waits until it is ended.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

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
    std::fputs("caf\xc3\xa9 out\n", stdout);
    std::fflush(stdout);
    std::fputs("caf\xc3\xa9 err\n", stderr);
    std::fflush(stderr);
    if (const char* code = std::getenv("FAKE_RENDERER_EXIT")) return std::atoi(code);
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}
