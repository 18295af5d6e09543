#include <gtest/gtest.h>

#include <cstdlib>

#include "testsupport/temp_env.hpp"
#include "testsupport/x_server.hpp"

TEST(XServer, XvfbAcceptsClientsAndExportsDisplay) {
    testsupport::XServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    EXPECT_EQ(std::getenv("DISPLAY"), server.display());
    EXPECT_EQ(server.run("xdpyinfo >/dev/null 2>&1"), 0);
}

TEST(XServer, XorgDummyOutputsCanBeAddedAndMoved) {
    testsupport::XServer server({.kind = testsupport::XServer::Kind::XorgDummy});
    if (!server.ok()) GTEST_SKIP() << server.error();
    EXPECT_EQ(server.run("xrandr --addmode DUMMY1 1920x1080 && "
                         "xrandr --output DUMMY1 --mode 1920x1080 --right-of DUMMY0 >/dev/null 2>&1"),
              0);
    EXPECT_EQ(server.run("xrandr | grep -q 'DUMMY1 connected 1920x1080+1920+0'"), 0);
}

TEST(TempEnv, PointsUserFoldersAtAPrivateTree) {
    std::filesystem::path root;
    {
        testsupport::TempEnv env;
        root = env.root();
        EXPECT_EQ(std::getenv("XDG_CONFIG_HOME"), env.config_home().string());
        EXPECT_TRUE(std::filesystem::is_directory(env.runtime_dir()));
    }
    EXPECT_FALSE(std::filesystem::exists(root));
}
