#pragma once
// Under Wine: a program of the machine's own (xdotool, import), started from a Windows test
// program. Wine starts Unix programs too, but hands back nothing to wait on (nor any handle to
// close): the program's effect is what a test waits for.
#include <string>

namespace testsupport {

// Starts `command` (the program's Unix path, then its arguments); false if it could not be started.
bool start_unix_program(std::wstring command);

}  // namespace testsupport
