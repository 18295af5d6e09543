// Adds one to the counter of a shared file, a number of times, each a change of the file as it is
// on disk under its lock: one of the writers of the lock's tests. Exits 0 when every change was
// saved, else 1 with the fault.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "lodex/persistent.hpp"
#include "test_value.hpp"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    // A fault that throws is told as one that returns: the test reads the exit status.
    try {
        const std::filesystem::path file(argv[1]);
        // Built under the lock, as the programs that share a file build it.
        auto lock = lodex::FileLock::beside(file);
        auto counter = lodex::Persistent<TestValue>::builder()
                           .name("counter")
                           .format(lodex::StorageFormat::JsonPretty)
                           .path(file)
                           .default_value(TestValue{})
                           .build();
        { auto released = std::move(lock); }
        if (!counter) {
            std::fprintf(stderr, "%s\n", counter.error().text().c_str());
            return 1;
        }
        for (int n = std::atoi(argv[2]); n > 0; --n)
            if (auto changed = counter->update_on_disk([](TestValue& value) { ++value.v; }); !changed) {
                std::fprintf(stderr, "%s\n", changed.error().text().c_str());
                return 1;
            }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
