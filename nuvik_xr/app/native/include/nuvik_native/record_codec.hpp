#pragma once
// The app's name for the byte forms of the shared records (nuvik_native::codec).
#include "nuvik_native/records.hpp"
