// The render bench on Linux: a private X server, lavapipe, and the process's CPU clock.
#include "render_bench_platform.hpp"

#include "testsupport/x_server.hpp"

#include <cstdlib>
#include <ctime>

namespace render_bench {

namespace {

// As a desktop's server with more clients than this one: its heap keeps their request buffers.
testsupport::XServer::Options desktop_like() {
    testsupport::XServer::Options x;
    x.heap_request_buffers = true;
    return x;
}

class PrivateXServer final : public Display {
  public:
    PrivateXServer() : server_(desktop_like()) {}
    bool ok() const { return server_.ok(); }

  private:
    testsupport::XServer server_;
};

}  // namespace

std::unique_ptr<Display> open_display() {
    ::setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 1);
    auto server = std::make_unique<PrivateXServer>();
    if (!server->ok()) return nullptr;
    return server;
}

double process_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace render_bench
