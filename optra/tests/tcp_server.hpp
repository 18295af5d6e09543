#pragma once
// A one-connection TCP server for tests: accepts, then plays a script of sends and pauses.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "test_socket.hpp"  // the platform's form, picked by the build

class ScriptedTcpServer {
  public:
    struct Step {
        std::vector<std::uint8_t> bytes;  // sent as one write
        bool gated = false;               // waits for release() before sending
    };

    // Binds `address:port` (port 0 picks a free one).
    ScriptedTcpServer(const std::string& address, std::uint16_t port) {
        listener_ = test_socket::open_tcp();
        int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
        ok_ =
            ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listener_, 1) == 0;
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~ScriptedTcpServer() {
        finish();
        if (listener_ != test_socket::kInvalid) test_socket::close(listener_);
    }

    bool ok() const { return ok_; }
    std::uint16_t port() const { return port_; }

    // Serves one client with `steps`; closes the connection afterwards unless `hold_open`.
    void serve(std::vector<Step> steps, bool hold_open = false) {
        thread_ = std::thread([this, listener = listener_, steps = std::move(steps), hold_open] {
            test_socket::Handle client = ::accept(listener, nullptr, nullptr);
            if (client == test_socket::kInvalid) return;
            for (const Step& step : steps) {
                if (step.gated) {
                    std::unique_lock lock(mutex_);
                    released_.wait(lock, [this] { return release_ || gates_ > 0; });
                    if (gates_ > 0) --gates_;
                }
                if (!step.bytes.empty())
                    test_socket::send_bytes(client, step.bytes.data(), step.bytes.size());
            }
            if (hold_open) {
                std::unique_lock lock(mutex_);
                released_.wait(lock, [this] { return release_; });
            }
            test_socket::close(client);
        });
    }

    // Lets the next gated step go.
    void release() {
        {
            std::lock_guard lock(mutex_);
            ++gates_;
        }
        released_.notify_all();
    }

    void finish() {
        {
            std::lock_guard lock(mutex_);
            release_ = true;
        }
        released_.notify_all();
        if (thread_.joinable()) {
            listener_ = test_socket::interrupt_accept(listener_);
            thread_.join();
        }
    }

  private:
    test_socket::Handle listener_ = test_socket::kInvalid;
    bool ok_ = false;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
    int gates_ = 0;
};
