#pragma once
// The companion library's service as the splash and home screens reach it: their actions can come
// before start-up has registered it, and then fail as "not ready".
#include <stdexcept>

#include "foundation/service_registry.hpp"
#include "services/native_service.hpp"

namespace nvx {

inline NativeService& nativeService() {
    if (!ServiceRegistry::instance().has<NativeService>())
        throw std::runtime_error("The companion library is not ready");
    return service<NativeService>();
}

}  // namespace nvx
