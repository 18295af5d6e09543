#include <cstdio>
#include <cstdlib>

#include "skydeck/main/startup.hpp"

int main(int argc, char** argv) {
    int status = skydeck::run_skydeck(argc, argv);
    // The socket thread is detached and never joined: end the process here, output flushed.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
