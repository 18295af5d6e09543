// Writes one text through the file storage and exits: the program the sync test traces.
#include "lodex/storage.hpp"

// LeakSanitizer (in the sanitizer builds) cannot stop the threads of a traced process and would
// fail this program at its exit; the leak checks of the storage run in the tests themselves.
extern "C" int __lsan_is_turned_off() {
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    return lodex::Storage::filesystem(argv[1]).write_text(argv[2]) ? 0 : 1;
}
