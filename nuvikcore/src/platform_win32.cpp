#include "platform.hpp"

namespace nuvikcore {

void prepare_platform() {}

}  // namespace nuvikcore
