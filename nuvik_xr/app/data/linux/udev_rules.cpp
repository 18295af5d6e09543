// Writes the udev rules that the splash installs: `udev_rules <file>`. One rule per subsystem for
// each USB device the glasses drivers open, taken from the drivers' own table, so that a family
// the drivers open is never left to root alone.
#include <fmt/format.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "optra/recognise.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <rules file>\n", argv[0]);
        return 2;
    }
    std::string rules =
        "# NuvikXR: lets the signed-in user read and write the glasses' USB HID interfaces (head\n"
        "# tracking and controls), which are root's alone without these rules. Made from the glasses\n"
        "# drivers' table of the devices they open.\n";
    for (const char* subsystem : {"hidraw", "usb"})
        for (const optra::DeviceId& id : optra::device_ids()) {
            const std::string product =
                id.product ? fmt::format(", ATTRS{{idProduct}}==\"{:04x}\"", *id.product) : "";
            rules += fmt::format(
                "SUBSYSTEM==\"{}\", ATTRS{{idVendor}}==\"{:04x}\"{}, MODE=\"0660\", TAG+=\"uaccess\"\n",
                subsystem, id.vendor, product);
        }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << rules;
    out.close();
    if (!out) {
        std::fprintf(stderr, "udev_rules: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
