// Whole-file writes under writers that are killed, and what they leave (POSIX: fork and kill).
#include <gtest/gtest.h>

#include "lodex/persistent.hpp"
#include "lodex/storage.hpp"
#include "test_value.hpp"
#include "testsupport/build_tree.hpp"
#include "testsupport/file_text.hpp"
#include "testsupport/temp_env.hpp"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

TEST(Storage, AWriterKilledAtAnyPointLeavesTheOldOrTheNewFile) {
    testsupport::TempEnv env;
    auto storage = lodex::Storage::filesystem(env.root() / "big.json");
    // Large enough that a write takes many system calls.
    const std::string first(4 << 20, 'a'), second(4 << 20, 'b');
    ASSERT_TRUE(storage.write_text(first));
    std::mt19937 random(12345);
    for (int round = 0; round < 20; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                (void)storage.write_text(second);
                (void)storage.write_text(first);
            }
        }
        ::usleep(std::uniform_int_distribution<useconds_t>(0, 20000)(random));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        auto content = storage.read();
        ASSERT_TRUE(content);
        ASSERT_TRUE(*content == first || *content == second)
            << "a short or mixed file of " << content->size() << " bytes after round " << round;
    }
}

namespace {

namespace fs = std::filesystem;

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

}  // namespace

TEST(Storage, AKilledWritersTemporaryGoesAtTheNextStartAndNothingElseDoes) {
    testsupport::TempEnv env;
    const fs::path folder = env.root() / "store";
    fs::create_directories(folder);
    auto storage = lodex::Storage::filesystem(folder / "thing.json");
    // A writer killed in the middle of its write: the file-size limit stops it with SIGXFSZ.
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const rlimit no_core{0, 0}, small{4096, 4096};
        ::setrlimit(RLIMIT_CORE, &no_core);
        ::setrlimit(RLIMIT_FSIZE, &small);
        (void)storage.write_text(std::string(1 << 20, 'x'));
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(writer, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    const std::set<std::string> left = names_in(folder);
    ASSERT_EQ(left.size(), 1u);
    const std::string dead = std::to_string(writer);
    ASSERT_EQ(left.begin()->rfind("thing.json.tmp-" + dead + "-", 0), 0u) << *left.begin();

    // A writer that still runs, and this process, may be about to rename theirs.
    const pid_t running = ::fork();
    ASSERT_GE(running, 0);
    if (running == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::string kept[] = {
        "thing.json.tmp-" + std::to_string(::getpid()) + "-0123abcd-0",
        "thing.json.tmp-" + std::to_string(running) + "-0123abcd-0",
        // Names that only look alike.
        "other.json.tmp-" + dead + "-0123abcd-0",
        "thing.jsonx.tmp-" + dead + "-0123abcd-0",
        "thing.json.tmp-" + dead + "-0123ABCD-0",
        "thing.json.tmp-" + dead + "-0123abc-0",
        "thing.json.tmp-" + dead + "-0123abcd-",
        "thing.json.tmp-" + dead + "-0123abcd-1x",
        "thing.json.tmp-0" + dead + "-0123abcd-1",
        "thing.json.tmp--0123abcd-1",
        "thing.json.tmp-" + dead + "-0123abcd-1.bak",
        "thing.json.bad",
    };
    for (const std::string& name : kept) std::ofstream(folder / name) << "someone's";
    const std::string also_removed = "thing.json.tmp-" + dead + "-ffffffff-12";
    std::ofstream(folder / also_removed) << "{";
    // Not a file this program writes, though named like one.
    fs::create_directory(folder / ("thing.json.tmp-" + dead + "-00000000-3"));
    fs::create_symlink(folder / "thing.json.bad", folder / ("thing.json.tmp-" + dead + "-00000000-4"));

    auto built = lodex::Persistent<TestValue>::builder()
                     .name("thing")
                     .format(lodex::StorageFormat::JsonPretty)
                     .path(folder / "thing.json")
                     .default_value(TestValue{4})
                     .build();
    ::kill(running, SIGKILL);
    ::waitpid(running, nullptr, 0);
    ASSERT_TRUE(built);

    std::set<std::string> expected(std::begin(kept), std::end(kept));
    expected.insert(
        {"thing.json", "thing.json.tmp-" + dead + "-00000000-3", "thing.json.tmp-" + dead + "-00000000-4"});
    EXPECT_EQ(names_in(folder), expected);
    for (const std::string& name : kept)
        EXPECT_EQ(testsupport::file_text(folder / name), "someone's") << name;
}

TEST(Storage, AWriteReachesTheDiskBeforeItsRenameAndTheRenameAfterIt) {
    // The system calls of a real write, traced: the temporary is synced, renamed over the file,
    // then the folder is synced, so a power loss leaves the old file or the new one.
    testsupport::TempEnv env;
    const fs::path folder = env.root() / "store";
    fs::create_directories(folder);
    const fs::path file = folder / "thing.json", trace = env.root() / "trace";
    const std::string command = "strace -f -y -qq -e trace=fsync,fdatasync,rename,renameat,renameat2 -o '" +
                                trace.string() + "' '" + LODEX_WRITE_ONCE + "' '" + file.string() + "' '{}'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command << " (strace comes with scripts/install-deps)";
    EXPECT_EQ(testsupport::file_text(file), "{}");
    std::vector<std::string> calls;
    std::istringstream lines(testsupport::file_text(trace));
    for (std::string line; std::getline(lines, line);) {
        if (line.find("fsync(") != std::string::npos || line.find("fdatasync(") != std::string::npos ||
            line.find("rename") != std::string::npos)
            calls.push_back(line);
    }
    auto index_of = [&](auto&& matches) -> std::ptrdiff_t {
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (matches(calls[i])) return static_cast<std::ptrdiff_t>(i);
        return -1;
    };
    const std::string temporary_prefix = file.string() + ".tmp-";
    const auto file_synced = index_of([&](const std::string& c) {
        return c.find("sync(") != std::string::npos && c.find("<" + temporary_prefix) != std::string::npos;
    });
    const auto renamed = index_of([&](const std::string& c) {
        return c.find("rename") != std::string::npos && c.find(temporary_prefix) != std::string::npos &&
               c.find("\"" + file.string() + "\"") != std::string::npos;
    });
    const auto folder_synced = index_of([&](const std::string& c) {
        return c.find("fsync(") != std::string::npos &&
               c.find("<" + folder.string() + ">") != std::string::npos;
    });
    std::string all;
    for (const auto& c : calls) all += c + "\n";
    ASSERT_GE(file_synced, 0) << all;
    ASSERT_GT(renamed, file_synced) << all;
    ASSERT_GT(folder_synced, renamed) << all;
}
