// UTF-8 at the Windows API, in a user language whose ANSI code page is not UTF-8: the tests run
// with LC_ALL=ru_RU.UTF-8, which gives Wine a Russian user (code page 1251).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "base/local_socket.hpp"
#include "base/text_win32.hpp"

namespace {

TEST(WindowsText, Utf16AndUtf8AreOneTextBothWays) {
    const std::wstring wide = L"Jos\u00e9 \u0424\u0430\u0439\u043b \U0001F600";
    const std::string utf8 = "Jos\xC3\xA9 \xD0\xA4\xD0\xB0\xD0\xB9\xD0\xBB \xF0\x9F\x98\x80";
    EXPECT_EQ(base::win32::utf8_from_utf16(wide), utf8);
    EXPECT_EQ(base::win32::utf16_from_utf8(utf8), wide);
    EXPECT_EQ(base::win32::utf8_from_utf16(L""), "");
}

TEST(WindowsText, SystemMessagesInTheUsersLanguageAreUtf8) {
    ASSERT_EQ(GetUserDefaultUILanguage(), MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT))
        << "not run as a Russian user";
    ASSERT_EQ(GetACP(), 1251u);
    EXPECT_EQ(base::win32::system_message(ERROR_FILE_NOT_FOUND), "Файл не найден.");
    EXPECT_EQ(base::win32::system_message(0xFFFFFFF0UL), "");

    // As a caller of the socket sees it.
    auto name =
        base::LocalSocketName::resolve("nv-text-test-" + std::to_string(GetCurrentProcessId()) + ".sock");
    ASSERT_TRUE(name);
    auto client = base::LocalSocketStream::connect(*name);
    ASSERT_FALSE(client);
    EXPECT_NE(client.error().message.find(": Файл не найден. (os error 2)"), std::string::npos)
        << client.error().message;
}

}  // namespace
