#pragma once
// The entity-component-system core: world, queries, systems, schedules, app, time.
#include "engine/app.hpp"
#include "engine/entity.hpp"
#include "engine/messages.hpp"
#include "engine/query.hpp"
#include "engine/schedule.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/world.hpp"
