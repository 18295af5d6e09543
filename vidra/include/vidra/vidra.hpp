#pragma once
#include "vidra/capturer.hpp"
#include "vidra/fatal.hpp"
#include "vidra/frame.hpp"
#include "vidra/pixels.hpp"
#include "vidra/targets.hpp"
#include "vidra/utils.hpp"
