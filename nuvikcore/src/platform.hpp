#pragma once

namespace nuvikcore {

// Called at the library's entry, before any numbered call.
void prepare_platform();

}  // namespace nuvikcore
