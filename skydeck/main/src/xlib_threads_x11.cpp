#include "skydeck/main/startup.hpp"

// After the engine's headers: Xlib's macros (Success, None, ...) would break them.
#include <X11/Xlib.h>

namespace skydeck {

void prepare_xlib_threads() {
    XInitThreads();
}

}  // namespace skydeck
