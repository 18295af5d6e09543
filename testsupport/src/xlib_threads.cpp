// Test programs with X servers of their own use Xlib from several threads at once: the tests' own
// connections, hook threads, capture workers, the renderer's window shell. Xlib is safe so only
// when XInitThreads came before any other Xlib call of the process: it runs while the program
// loads, in every test program that links these helpers.
#include <X11/Xlib.h>

namespace testsupport {
namespace {

[[maybe_unused]] const bool g_xlib_threads = XInitThreads() != 0;

}  // namespace
}  // namespace testsupport
