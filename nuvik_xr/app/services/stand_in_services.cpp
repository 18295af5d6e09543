#include "services/stand_in_services.hpp"

#include <QUuid>

#include "services/service_registry.hpp"
#include "services/storage_service.hpp"

namespace nvx {

QCoro::Task<> Vrto3dJsonManager::init() { co_return; }

}  // namespace nvx
