// The handlers of the paired-computer operations list_devices and
// revoke_device (devices.h).
//
// revoke_device publishes no notice but wakes the news, so that the hosting
// side ends the computer's seats and watch connection at once and the
// host's own screens hear of it.
#pragma once

#include "boundary/handler_context.h"

namespace vk::boundary::devices {

models::OrderedJson h_list_devices(HandlerContext& ctx, models::Json args);
models::OrderedJson h_revoke_device(HandlerContext& ctx, models::Json args);

// The record h_revoke_device reads its arguments as, for the registry's row.
extern const models::Shape kRevokeDeviceArgs;

}  // namespace vk::boundary::devices
