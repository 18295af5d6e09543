// The real companion library found and loaded by the app's own loader, by the file name that
// loader looks for, on either platform (under Wine for Windows): one plain answer and one stream.
#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "base/local_socket.hpp"
#include "common_qov/storage_manager.hpp"
#include "real_lib.hpp"
#include "records/messages.hpp"
#include "testsupport/temp_env.hpp"

namespace {

using namespace nuvikcore_test;

TEST_F(RealLib, LoadedByTheAppsLoaderItAnswersAndStreams) {
    EXPECT_EQ(std::filesystem::path(lib.location().target).filename(), kLibraryFileName);

    testsupport::TempEnv env;
    auto log = wait(api().getLogPath());
    ASSERT_TRUE(log.has_value());
    EXPECT_EQ(std::filesystem::path(*log),
              std::filesystem::path(common_qov::storage_dir()).parent_path() / "logs");

    std::error_code ignored;  // the socket's folder must be the user's alone (Linux)
    std::filesystem::permissions(env.runtime_dir(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ignored);
    auto service = wait(SocketService::newInstance(api()));
    std::vector<ClientMessage> received;
    auto messages = service.clientMessages();
    messages.listen([&](const ClientMessage& m) { received.push_back(m); },
                    [](const std::exception_ptr&) { ADD_FAILURE() << "the stream failed"; });
    wait(service.startServer());

    auto name = base::LocalSocketName::resolve(common_qov::kSocketName);
    ASSERT_TRUE(name);
    auto renderer = base::LocalSocketStream::connect(*name);
    ASSERT_TRUE(renderer) << renderer.error().message;
    ASSERT_TRUE(
        renderer->write_all(::records::ClientMessage::of(::records::ClientMessage::Kind::Ping).to_json()));
    ASSERT_TRUE(loop.run_until([&] { return received.size() >= 2; })) << received.size() << " items";
    EXPECT_EQ(received[0], ClientMessage::of(ClientMessage::Kind::Connected));
    EXPECT_EQ(received[1], ClientMessage::of(ClientMessage::Kind::Ping));
}

}  // namespace
