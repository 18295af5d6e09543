// Names found beside a resource: only this writer's own temporaries are taken for one, and the
// process id read from a name is one a process can have.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lodex/storage.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    if (auto writer = lodex::detail::temporary_writer(name, "thing.json")) {
        if (*writer == 0 || *writer > 0xFFFFFFFFULL) std::abort();
        if (name.substr(0, 15) != "thing.json.tmp-") std::abort();
        if (name.find(std::to_string(*writer) + "-", 15) != 15) std::abort();
    }
    return 0;
}
