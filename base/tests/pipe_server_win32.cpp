// A named-pipe server in a process of its own: `base_pipe_server <name> [unaskable]` serves one
// client (writes "served" to it) and ends when that client has gone. With `unaskable` its process
// lets no other process open it, so no client can ask who runs it.
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <string_view>

#include "base/local_socket.hpp"

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 3 && std::string_view(argv[2]) == "unaskable")) return 1;
    if (argc == 3) {
        ACL empty;
        if (!InitializeAcl(&empty, sizeof empty, ACL_REVISION) ||
            SetSecurityInfo(GetCurrentProcess(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &empty, nullptr) != ERROR_SUCCESS)
            return 5;
    }
    auto name = base::LocalSocketName::resolve(argv[1]);
    if (!name) return 2;
    auto listener = base::LocalSocketListener::bind(*name);
    if (!listener) return 3;
    auto client = listener->accept();
    if (!client || !client->write_all("served")) return 4;
    char got = 0;
    while (client->read(std::span(&got, 1))) {
    }
    return 0;
}
