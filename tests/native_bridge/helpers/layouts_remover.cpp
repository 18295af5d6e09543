// The UI app's removal of saved layouts in a process of its own: the real companion library
// loaded as the app loads it, and the layouts "<prefix><n>" for n from `first` to `last` removed
// one after another, each reply awaited as the saved setups screen awaits it. Exits 0 when every
// removal was acknowledged; prints the fault of the first that was not.
#include <chrono>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#include "nuvik_native/native_lib.hpp"
#include "real_library.hpp"
#include "testsupport/build_tree.hpp"

namespace {

int remove_layouts(const std::string& prefix, int first, int last) {
    using namespace nuvik_native;
    ManualLoop loop;
    NativeLib lib;
    auto wait = [&](const auto& reply) {
        if (!loop.run_until([&] { return reply.is_ready(); }, std::chrono::seconds(60)))
            throw std::runtime_error("no reply");
        return reply.get();
    };
    try {
        wait(lib.init(loop, nvx::testing::realLibraryIn(NV_REAL_LIB_DIR)));
        auto manager = wait(ArSpaceDisplaySetupManager::load(lib.api()));
        for (int n = first; n <= last; ++n) wait(manager.removeSetup(prefix + std::to_string(n)));
    } catch (const NativeError& error) {
        std::printf("a removal was refused: %s\n", error.message().c_str());
        return 1;
    } catch (const std::exception& error) {
        std::printf("%s\n", error.what());
        return 1;
    }
    std::printf("removed %d layouts\n", last - first + 1);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    // A count that is no number, or a library that cannot start, fails as a refused removal does.
    try {
        return remove_layouts(argv[1], std::stoi(argv[2]), std::stoi(argv[3]));
    } catch (const std::exception& error) {
        std::printf("%s\n", error.what());
        return 1;
    }
}
