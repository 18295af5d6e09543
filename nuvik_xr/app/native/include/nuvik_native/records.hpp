#pragma once
// The app's name for the bridge's records, which live below both ends of the bridge.
#include "nuvikcore/records.hpp"

namespace nuvik_native {
using namespace nuvikcore::records;
}  // namespace nuvik_native
