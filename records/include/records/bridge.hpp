#pragma once
// Every record the bridge between the app and the library carries, with their byte codec.
#include "records/ar_device.hpp"
#include "records/ar_device_type.hpp"
#include "records/cli_args.hpp"
#include "records/fusion_event.hpp"
#include "records/immersive_asset.hpp"
#include "records/messages.hpp"
#include "records/rendering_window.hpp"
#include "records/target.hpp"
#include "records/virtual_display_config.hpp"
#include "records/wire.hpp"
