#include "foundation/service_registry.hpp"

namespace nvx {

ServiceRegistry& ServiceRegistry::instance() {
    static ServiceRegistry registry;
    return registry;
}

}  // namespace nvx
