#include "skydeck/main/startup.hpp"

namespace skydeck {

// No Xlib here.
void prepare_xlib_threads() {}

}  // namespace skydeck
