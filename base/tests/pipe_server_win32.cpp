// A named-pipe server in a process of its own: `base_pipe_server <name> [unaskable|peer]` serves
// one client (writes "served" to it) and ends when that client has gone. With `unaskable` its
// process lets no other process open it, so no client can ask who runs it; with `peer` it writes
// what it finds of the client's process instead.
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <string>
#include <string_view>

#include "base/local_socket.hpp"

int main(int argc, char** argv) {
    const std::string_view mode = argc == 3 ? argv[2] : "";
    if (argc != 2 && !(argc == 3 && (mode == "unaskable" || mode == "peer"))) return 1;
    if (mode == "unaskable") {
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
    if (!client) return 4;
    if (mode == "peer") {
        auto peer = client->peer_process();
        if (!client->write_all(peer ? peer->text() : "unknown: " + peer.error().message)) return 4;
    } else if (!client->write_all("served")) {
        return 4;
    }
    char got = 0;
    while (client->read(std::span(&got, 1))) {
    }
    return 0;
}
