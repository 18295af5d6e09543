#pragma once
// The service locator: one instance of each service type, registered once during start-up and
// kept until the process ends. Looking up a type that is not registered is a programming error.
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nvx {

class ServiceRegistry {
  public:
    static ServiceRegistry& instance();

    ServiceRegistry() = default;
    ~ServiceRegistry() { clear(); }
    ServiceRegistry(const ServiceRegistry&) = delete;
    ServiceRegistry& operator=(const ServiceRegistry&) = delete;

    template <class T>
    T& put(std::unique_ptr<T> service) {
        std::type_index key(typeid(T));
        if (services_.contains(key))
            throw std::logic_error(std::string("service registered twice: ") + typeid(T).name());
        T* raw = service.get();
        services_.emplace(key, raw);
        owned_.push_back(Holder(service.release(), [](void* p) { delete static_cast<T*>(p); }));
        return *raw;
    }

    template <class T>
    T& get() const {
        auto it = services_.find(std::type_index(typeid(T)));
        if (it == services_.end())
            throw std::logic_error(std::string("service not registered: ") + typeid(T).name());
        return *static_cast<T*>(it->second);
    }

    template <class T>
    bool has() const {
        return services_.contains(std::type_index(typeid(T)));
    }

    // Later services go first; for tests and the very end of the process.
    void clear() {
        while (!owned_.empty()) owned_.pop_back();
        services_.clear();
    }

  private:
    using Holder = std::unique_ptr<void, void (*)(void*)>;
    std::unordered_map<std::type_index, void*> services_;
    std::vector<Holder> owned_;
};

template <class T>
T& service() {
    return ServiceRegistry::instance().get<T>();
}

}  // namespace nvx
