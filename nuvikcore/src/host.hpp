#pragma once
// The library's view of the app: posting replies and stream items, and the objects whose
// handles the app holds.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "nuvikcore/abi.h"
#include "nuvikcore/functions.hpp"

namespace nuvikcore {

using Bytes = std::vector<std::uint8_t>;

// What waits on a port for the app to take it.
struct Waiting {
    std::uint32_t messages = 0;
    std::uint64_t bytes = 0;
};

// Where replies go. A post after shutdown, or to a port the app has closed, goes nowhere.
class Host {
  public:
    bool install(const NvHostApi* api);
    void clear();
    // False when the app closed the port (or there is no host).
    bool post(std::int64_t port, std::span<const std::uint8_t> bytes);
    // Nothing when there is no host, or one that delivers at once.
    Waiting waiting(std::int64_t port);

  private:
    std::mutex mutex_;
    std::optional<NvHostApi> api_;
};

Host& host();

// One stream's receive channel; stops posting once the app closed it.
class Sink {
  public:
    explicit Sink(std::int64_t port) : port_(port) {}
    // Posts one item reply; false once the channel is closed.
    bool post(const Bytes& reply);
    bool closed() const { return closed_; }
    Waiting waiting() const;

  private:
    std::int64_t port_;
    bool closed_ = false;
};

// A library object behind a handle.
class Object {
  public:
    explicit Object(OpaqueType type) : type_(type) {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;
    OpaqueType type() const { return type_; }
    // The app's loop is ending: end this object's threads; it may be called again later.
    virtual void stop() {}

  private:
    OpaqueType type_;
};

// The live objects by address, each with the strong counts the app holds.
class Registry {
  public:
    // Registers with one strong count, for the app; returns the address.
    std::uint64_t add(std::shared_ptr<Object> object);
    // The object at `address` when it is a live one of that type.
    std::shared_ptr<Object> find(std::uint64_t address, OpaqueType type);
    // False when no live object of that type has that address.
    bool change_count(std::uint64_t address, OpaqueType type, int delta);
    std::vector<std::shared_ptr<Object>> all();
    std::size_t size();

  private:
    struct Entry {
        std::shared_ptr<Object> object;
        std::int64_t count = 0;
    };
    std::mutex mutex_;
    std::map<std::uint64_t, Entry> entries_;
};

Registry& registry();

// What a handle in a reply says of the memory it keeps alive.
inline constexpr std::int32_t kHandleExternalSize = 64;

}  // namespace nuvikcore
