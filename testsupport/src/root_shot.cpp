#include "testsupport/root_shot.hpp"

namespace testsupport {

RootShot take_root_shot(const XServer& server, const std::filesystem::path& file) {
    if (server.run("import -window root -depth 8 ppm:" + file.string()) != 0) return {};
    return read_ppm(file);
}

}  // namespace testsupport
