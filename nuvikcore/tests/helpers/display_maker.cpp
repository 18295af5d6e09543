// Makes the virtual displays named on its command line ("1920x1080@60:Name"), prints their ids
// and is killed before it can remove them: what a crash of the app leaves behind.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "virtual_displays_x11.hpp"

int main(int argc, char** argv) {
    auto displays = nuvikcore::x11_virtual_displays({});
    for (int i = 1; i < argc; ++i) {
        unsigned width = 0, height = 0, rate = 0;
        int name_at = 0;
        if (std::sscanf(argv[i], "%ux%u@%u:%n", &width, &height, &rate, &name_at) != 3 || name_at == 0)
            return 2;
        auto made = displays->add({width, height, rate, std::string(argv[i] + name_at)});
        if (!made) {
            std::fprintf(stderr, "%s\n", made.error().c_str());
            return 1;
        }
        std::printf("%u\n", *made);
    }
    std::fflush(stdout);
    ::kill(::getpid(), SIGKILL);
    return 0;
}
