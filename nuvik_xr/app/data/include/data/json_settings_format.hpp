#pragma once
// A QSettings file format over JSON that keeps each value's kind across a restart: bool, 64-bit
// integer, text and list of texts (the INI format turns them all into text on Linux).
#include <QSettings>

namespace nvx {

// Registered on first use.
QSettings::Format jsonSettingsFormat();

}  // namespace nvx
