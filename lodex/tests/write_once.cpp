// Writes one text through the file storage and exits: the program the sync test traces.
#include "lodex/storage.hpp"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    return lodex::Storage::filesystem(argv[1]).write_text(argv[2]) ? 0 : 1;
}
