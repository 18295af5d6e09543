#include "base/path_inside.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

TEST(PathInside, DotsAsWrittenAndLinksWhereTheyLead) {
    const fs::path dir =
        fs::temp_directory_path() / ("base-inside-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir / "root" / "sub");
    fs::create_directories(dir / "outside");
    std::ofstream(dir / "outside" / "secret") << "x";
    std::ofstream(dir / "root" / "sub" / "file") << "x";
    const fs::path root = dir / "root";
    struct Case {
        fs::path target;
        bool lexically, resolved;
    };
    std::vector<Case> cases = {
        {root / "sub" / "file", true, true},
        {root / "sub" / ".." / "sub" / "file", true, true},
        {root / "not" / "made" / "yet", true, true},
        {root / ".." / "outside" / "secret", false, false},
        {root / "sub" / ".." / "..", false, false},
        {root, false, false},
        {dir / "outside", false, false},
    };
    // Links, where the system lets this process make them.
    std::error_code out_error, in_error;
    fs::create_directory_symlink(dir / "outside", root / "out", out_error);
    fs::create_symlink(root / "sub" / "file", root / "in", in_error);
    if (!out_error) cases.push_back({root / "out" / "secret", true, false});
    if (!in_error) cases.push_back({root / "in", true, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.string());
        EXPECT_EQ(base::lexically_inside(root, c.target), c.lexically);
        EXPECT_EQ(base::resolved_inside(root, c.target), c.resolved);
    }
    fs::remove_all(dir);
}
