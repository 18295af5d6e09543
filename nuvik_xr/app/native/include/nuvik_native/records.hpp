#pragma once
// The app's names for the records it shares with the library and the renderer.
#include "records/bridge.hpp"

namespace nuvik_native {
using namespace ::records;
}  // namespace nuvik_native
