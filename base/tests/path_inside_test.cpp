#include "base/path_inside.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TEST(PathInside, DotsAsWrittenAndLinksWhereTheyLead) {
    char pattern[] = "/tmp/base-inside-XXXXXX";
    const fs::path dir = mkdtemp(pattern);
    fs::create_directories(dir / "root" / "sub");
    fs::create_directories(dir / "outside");
    std::ofstream(dir / "outside" / "secret") << "x";
    std::ofstream(dir / "root" / "sub" / "file") << "x";
    fs::create_symlink("../outside", dir / "root" / "out");
    fs::create_symlink("sub/file", dir / "root" / "in");
    const fs::path root = dir / "root";
    struct Case {
        fs::path target;
        bool lexically, resolved;
    };
    const Case cases[] = {
        {root / "sub" / "file", true, true},
        {root / "sub" / ".." / "sub" / "file", true, true},
        {root / "not" / "made" / "yet", true, true},
        {root / ".." / "outside" / "secret", false, false},
        {root / "sub" / ".." / "..", false, false},
        {root, false, false},
        {"/etc/passwd", false, false},
        {root / "out" / "secret", true, false},
        {root / "in", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.string());
        EXPECT_EQ(base::lexically_inside(root, c.target), c.lexically);
        EXPECT_EQ(base::resolved_inside(root, c.target), c.resolved);
    }
    fs::remove_all(dir);
}
