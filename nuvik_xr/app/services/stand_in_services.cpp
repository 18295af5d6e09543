#include "services/stand_in_services.hpp"

namespace nvx {

QCoro::Task<> Vrto3dJsonManager::init() { co_return; }

}  // namespace nvx
