#include <sys/wait.h>
#include <unistd.h>

#include "run_together.hpp"
#include "testsupport/program_file.hpp"

namespace lodex_test {

std::filesystem::path beside_this_program(std::string_view name) {
    return testsupport::program_file().parent_path() / name;
}

std::vector<int> run_together(const std::filesystem::path& program,
                              const std::vector<std::vector<std::string>>& runs) {
    std::vector<pid_t> children;
    for (const auto& args : runs) {
        std::vector<std::string> all{program.string()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        argv.reserve(all.size() + 1);
        for (auto& arg : all) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        children.push_back(child);
    }
    std::vector<int> statuses;
    for (pid_t child : children) {
        int status = 0;
        const bool ended = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status);
        statuses.push_back(ended ? WEXITSTATUS(status) : -1);
    }
    return statuses;
}

}  // namespace lodex_test
