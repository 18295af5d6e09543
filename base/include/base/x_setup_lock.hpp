#pragma once
// libXext keeps one process-wide record of the X connections that use any of its extensions
// (XRecord, XTest, XShm, RandR, XFixes, Composite, ...). Two threads that set up an extension on
// their own connections, or close such a connection, at the same time corrupt that record and the
// heap with it, even with XInitThreads. Every X connection of this code base therefore opens, sets
// up the extensions it uses and closes while it holds this one lock.
#include <mutex>

namespace base {

std::mutex& x_setup_lock();

}  // namespace base
