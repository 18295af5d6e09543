#include "services/stand_in_services.hpp"
