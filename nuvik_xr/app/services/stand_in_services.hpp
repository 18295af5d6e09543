#pragma once
// Services whose own work comes later; each does the least that start-up needs of it.
// (The VR-to-3-D configuration manager has its own home now.)
#include "gamemode/vrto3d_json_manager.hpp"
