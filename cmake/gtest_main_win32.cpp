// GoogleTest's main for the Windows build. Standard output goes out in binary mode: in text mode
// the CRT ends every line with \r\n, and test discovery would read the \r as part of each name.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
