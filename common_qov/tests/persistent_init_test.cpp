#include "common_qov/persistent_init.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "expected_storage_folder.hpp"
#include "test_value.hpp"
#include "testsupport/file_text.hpp"
#include "testsupport/temp_env.hpp"
#include "testsupport/time_bound.hpp"

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

TEST(InitPersistent, FirstStartWritesTheDefaultSilently) {
    testsupport::TempEnv env;
    fs::path path = env.root() / "storage" / "thing.json";
    base::out::CaptureLines out;
    auto resource = common_qov::init_persistent_at("thing", path, TestValue{3});
    EXPECT_EQ(resource.get().v, 3);
    EXPECT_TRUE(resource.is_revertible());
    EXPECT_EQ(testsupport::file_text(path), "{\n  \"v\": 3\n}");
    EXPECT_TRUE(out.lines().empty());
}

TEST(InitPersistent, DamagedFileIsMovedAsideAndReplacedByTheDefault) {
    testsupport::TempEnv env;
    fs::path path = env.root() / "thing.json";
    std::ofstream(path) << "{";
    base::out::CaptureLines out;
    auto resource = common_qov::init_persistent_at("thing", path, TestValue{3});
    EXPECT_EQ(resource.get().v, 3);
    EXPECT_EQ(out.lines(),
              (std::vector<std::string>{"Failed to load persistent data: expected value at line 1 column 1",
                                        "Deleted Persistent file: " + path.string()}));
    EXPECT_EQ(testsupport::file_text(path.string() + ".bad"), "{");  // the user's content is kept
    EXPECT_EQ(testsupport::file_text(path), "{\n  \"v\": 3\n}");
}

TEST(InitPersistent, SecondFailureStopsTheProgram) {
    testsupport::TempEnv env;
    // A folder where the file should be cannot be moved aside, and fails the second build too.
    fs::path path = env.root() / "thing.json";
    fs::create_directories(path);
    EXPECT_EXIT(common_qov::init_persistent_at("thing", path, TestValue{3}), ::testing::ExitedWithCode(101),
                "failed to initialize persistent data: Filesystem\\(Os \\{ code: 21");
    // A storage folder that cannot be created: nothing to move aside.
    std::ofstream(env.root() / "file") << "x";
    EXPECT_EXIT(common_qov::init_persistent_at("thing", env.root() / "file" / "thing.json", TestValue{3}),
                ::testing::ExitedWithCode(101), "failed to initialize persistent data");
}

TEST(InitPersistent, DisplaySetupsLiveInTheStorageFolder) {
    testsupport::TempEnv env;
    auto setups = common_qov::load_display_setups();
    EXPECT_TRUE(setups.get().setups.empty());
    fs::path file = common_qov::path_from_utf8(common_qov::storage_dir()) / "ar_space_display_setups.json";
    EXPECT_EQ(file, expected_storage_folder(env) / "ar_space_display_setups.json");
    EXPECT_EQ(testsupport::file_text(file), "{\n  \"setups\": {}\n}");
}

TEST(TryInitPersistent, SecondFailureIsReturnedWithTheSameLines) {
    testsupport::TempEnv env;
    fs::path path = env.root() / "thing.json";
    fs::create_directories(path);
    base::out::CaptureLines out;
    auto resource = common_qov::try_init_persistent_at("thing", path, TestValue{3});
    ASSERT_FALSE(resource);
    EXPECT_EQ(resource.error().kind(), lodex::PersistentResourceError::Kind::Filesystem);
    ASSERT_EQ(out.lines().size(), 1u);
    EXPECT_EQ(out.lines()[0].rfind("Failed to load persistent data: ", 0), 0u);
    EXPECT_TRUE(fs::is_directory(path));  // left alone
}

TEST(InitPersistent, EveryDamagedCopyIsKeptUnderANameOfItsOwn) {
    testsupport::TempEnv env;
    fs::path path = env.root() / "thing.json";
    // Four damaged starts in a row; a ".bad.2" the user kept from elsewhere is left alone.
    std::ofstream(path.string() + ".bad.2") << "the user's";
    const std::string damaged[] = {"{", "[1", "nope", "{\"v\":"};
    for (const std::string& text : damaged) {
        std::ofstream(path, std::ios::trunc) << text;
        base::out::CaptureLines out;
        auto resource = common_qov::init_persistent_at("thing", path, TestValue{3});
        EXPECT_EQ(resource.get().v, 3);
        ASSERT_EQ(out.lines().size(), 2u);
        EXPECT_EQ(out.lines()[1], "Deleted Persistent file: " + path.string());
    }
    EXPECT_EQ(testsupport::file_text(path.string() + ".bad"), "{");
    EXPECT_EQ(testsupport::file_text(path.string() + ".bad.1"), "[1");
    EXPECT_EQ(testsupport::file_text(path.string() + ".bad.2"), "the user's");
    EXPECT_EQ(testsupport::file_text(path.string() + ".bad.3"), "nope");
    EXPECT_EQ(testsupport::file_text(path.string() + ".bad.4"), "{\"v\":");
    EXPECT_EQ(testsupport::file_text(path), "{\n  \"v\": 3\n}");
}

#ifndef _WIN32
TEST(InitPersistent, AFifoOrDeviceInPlaceOfTheFileIsRefusedAtOnceAndMovedAside) {
    // Opening a FIFO for reading waits for a writer: start-up must not.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::string error;
    } cases[] = {
        {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "not a regular file but a FIFO"},
        {"device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         "not a regular file but a character device"},
        {"socket",
         [](const fs::path& p) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::snprintf(address.sun_path, sizeof address.sun_path, "%s", p.c_str());
             ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             ::close(fd);
         },
         "not a regular file but a socket"},
    };
    for (const Case& c : cases) {
        testsupport::TempEnv env;
        fs::path path = env.root() / "thing.json";
        c.make(path);
        const auto kind = fs::symlink_status(path).type();
        base::out::CaptureLines out;
        std::optional<lodex::Persistent<TestValue>> resource;
        testsupport::run_within(std::chrono::seconds(30), c.what, [&] {
            resource.emplace(common_qov::init_persistent_at("thing", path, TestValue{3}));
        });
        EXPECT_EQ(resource->get().v, 3) << c.what;
        EXPECT_EQ(out.lines(), (std::vector<std::string>{"Failed to load persistent data: " + c.error,
                                                         "Deleted Persistent file: " + path.string()}))
            << c.what;
        EXPECT_EQ(fs::symlink_status(path.string() + ".bad").type(), kind) << c.what;
        EXPECT_EQ(testsupport::file_text(path), "{\n  \"v\": 3\n}") << c.what;
    }
}

TEST(InitPersistent, AFifoThatCannotBeMovedAsideEndsInTheFatalStopWithoutWaiting) {
    testsupport::TempEnv env;
    const fs::path folder = env.root() / "locked";
    fs::create_directories(folder);
    const fs::path path = folder / "thing.json";
    ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
    // A folder that can be read but not changed: the FIFO stays where it is.
    ::chmod(folder.c_str(), 0555);
    EXPECT_EXIT(
        {
            ::alarm(30);             // a start that waits on the FIFO ends by the alarm, not with the stop
            if (::geteuid() == 0) {  // root would move it anyway
                ::chmod(env.root().c_str(), 0755);
                if (::setuid(65534) != 0) std::_Exit(3);
            }
            common_qov::init_persistent_at("thing", path, TestValue{3});
        },
        ::testing::ExitedWithCode(101), "failed to initialize persistent data: Filesystem\\(Custom");
    ::chmod(folder.c_str(), 0700);
    EXPECT_EQ(fs::symlink_status(path).type(), fs::file_type::fifo);
}
#endif
