/*
 * Lists the paired devices and revokes one by its id. Each handler does its database work in a
 * single with_connection call and builds the reply after it; a revocation wakes the shared news in
 * between.
 */
#include "boundary/handlers_devices.h"

#include "boundary/arguments.h"
#include "boundary/devices.h"
#include "boundary/dispatch.h"
#include "models/acknowledgement.h"

namespace vk::boundary::devices {
namespace {

// Decodes the arguments and also yields kRevokeDeviceArgs, so both agree on the key.
struct DeviceId {
  std::string device_id;
  static const models::FieldTable<DeviceId>& fields() {
    static const models::FieldTable<DeviceId> s{"DeviceId",
                                                {models::field("deviceId", &DeviceId::device_id)}};
    return s;
  }
};

}  // namespace

const models::Shape kRevokeDeviceArgs = models::shape_of<DeviceId>;

models::OrderedJson h_list_devices(HandlerContext& ctx, models::Json) {
  auto rows = ctx.database.with_connection([](database::Connection& c) { return list_devices(c); });
  models::OrderedJson out = models::OrderedJson::array();
  for (const Device& d : rows) out.push_back(to_json(d));
  return encode_result(std::move(out));
}

models::OrderedJson h_revoke_device(HandlerContext& ctx, models::Json args) {
  auto a = decode_args<DeviceId>(args);
  ctx.database.with_connection([&](database::Connection& c) { revoke_device(c, a.device_id); });
  // Stands after the database call, so a revocation that throws wakes nobody.
  ctx.shared.news().wake();
  return models::encode(models::Revoked{});
}

}  // namespace vk::boundary::devices
