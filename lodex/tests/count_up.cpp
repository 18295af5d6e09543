// Adds one to the counter of a shared file, a number of times, each a change of the file as it is
// on disk under its lock: one of the writers of the lock's tests. Exits 0 when every change was
// saved.
#include <cstdlib>
#include <filesystem>

#include "lodex/persistent.hpp"
#include "test_value.hpp"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    auto counter = lodex::Persistent<TestValue>::builder()
                       .name("counter")
                       .format(lodex::StorageFormat::JsonPretty)
                       .path(std::filesystem::path(argv[1]))
                       .default_value(TestValue{})
                       .build();
    if (!counter) return 1;
    for (int n = std::atoi(argv[2]); n > 0; --n)
        if (!counter->update_on_disk([](TestValue& value) { ++value.v; })) return 1;
    return 0;
}
