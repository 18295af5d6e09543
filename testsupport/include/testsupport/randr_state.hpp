#pragma once
// The desktop as xrandr tells it, for tests that make and remove monitors on a private X server.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "testsupport/x_server.hpp"

namespace testsupport {

// Standard output of a command run on the server's display.
inline std::string output_of(const XServer& x, const std::string& command) {
    const auto file = std::filesystem::temp_directory_path() / ("nv-x-state-" + std::to_string(::getpid()) +
                                                                "-" + std::to_string(std::rand()) + ".txt");
    x.run(command + " > '" + file.string() + "' 2>&1");
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove(file);
    return text.str();
}

// The screen, every output with its modes, the monitors and the root window's properties of ours
// (an atom, once made, stays on the server: only the property itself counts).
inline std::string screen_state(const XServer& x) {
    return output_of(x, "xrandr") + output_of(x, "xrandr --listmonitors") +
           output_of(x, "xprop -root | grep _NUVIKXR");
}

// The dummy driver reports an output connected for good once it has been switched on, and then
// lists the modes it offers for it: its trace, not one of ours.
inline std::string without_dummy_connection(const std::string& state) {
    static const std::regex once_on(R"((DUMMY[0-9]+) connected)");
    std::istringstream lines(state);
    std::string line;
    std::string result;
    bool offered_modes = false;
    while (std::getline(lines, line)) {
        std::smatch match;
        if (offered_modes && line.rfind("   ", 0) == 0) continue;
        offered_modes = std::regex_match(line, match, once_on);
        if (offered_modes) line = match[1].str() + " disconnected";
        result += line + "\n";
    }
    return result;
}

// The monitors as xrandr lists them, without their sizes in millimetres.
inline std::string monitors_in_pixels(const XServer& x) {
    static const std::regex millimetres(R"(/[0-9]+)");
    return std::regex_replace(output_of(x, "xrandr --listmonitors"), millimetres, "");
}

}  // namespace testsupport
