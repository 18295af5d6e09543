#pragma once
// Everything of the engine.
#include "engine/default_plugins.hpp"
#include "engine/ecs.hpp"
