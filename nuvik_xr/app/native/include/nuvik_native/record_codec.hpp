#pragma once
// The app's name for the byte forms of the bridge's records (nuvik_native::codec).
#include "nuvik_native/records.hpp"
#include "nuvikcore/record_codec.hpp"
