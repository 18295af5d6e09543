// A named-pipe server in a process of its own: `base_pipe_server <name>` serves one client
// (writes "served" to it) and ends when that client has gone.
#include "base/local_socket.hpp"

int main(int argc, char** argv) {
    if (argc != 2) return 1;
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
