#include <cstdio>
#include <cstdlib>

#include "skydeck/main/startup.hpp"
#include "skydeck/main/stop_signals.hpp"

int main(int argc, char** argv) {
    skydeck::install_stop_signals();
    skydeck::prepare_xlib_threads();
    int status = skydeck::run_skydeck(argc, argv);
    // Threads that are not joined may still run (the socket thread if it did not stop in time):
    // end the process here, output flushed.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
