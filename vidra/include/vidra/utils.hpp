#pragma once
namespace vidra {

// True when this system can capture. Throws FatalError when the system cannot be asked.
bool is_supported();

}  // namespace vidra
