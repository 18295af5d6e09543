#include <X11/Xlib.h>

#include "platform.hpp"

namespace nuvikcore {

// Xlib is used from the library's worker, the picker's thread and the app's own threads: its
// locks must be on before any of them makes a call.
void prepare_platform() {
    XInitThreads();
}

}  // namespace nuvikcore
