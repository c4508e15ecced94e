#include "boundary/registry.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "boundary/data_operations.h"
#include "boundary/devices.h"
#include "boundary/handlers_admin.h"
#include "boundary/handlers_devices.h"
#include "boundary/handlers_leases.h"
#include "boundary/handlers_news.h"
#include "boundary/lease_operations.h"
#include "boundary/maintenance_ops.h"
#include "boundary/maintenance_sign.h"
#include "boundary/news_catch_up.h"
#include "boundary/person.h"
#include "models/acknowledgement.h"

namespace vk::boundary {
namespace {

// The shapes of the records some handlers read or write (tools/interface_tables).
template <class T>
constexpr const models::Shape* kShape = &models::shape_of<T>;
constexpr const models::Shape* kLeaseArgs = kShape<LeaseArgs>;
constexpr const models::Shape* kUpdated = kShape<models::Updated>;
constexpr const models::Shape* kHeld = kShape<models::Held>;
constexpr const models::Shape* kSign = kShape<std::optional<ClosedSign>>;

// The operations of the boundary's own. A field a row leaves out keeps its
// default: not allowed while closed, changes nothing, reads no arguments,
// answers null. Operations that need no access carry the area money, which
// no test consults. The data operations come before them, one row each in the
// operation table (commands/operations.h).
constexpr RegistryEntry kOwnOperations[] = {
    // Admin: people and paired computers. Changing one's own password needs no access.
    {.name = "list_users",
     .area = Area::Admin,
     .needed = Access::Read,
     .handler = admin::h_list_users,
     .reply = kShape<std::vector<Person>>},
    {.name = "create_user",
     .area = Area::Admin,
     .needed = Access::Write,
     .handler = admin::h_create_user,
     .writes = true,
     .args = &admin::kCreateUserArgs,
     .reply = kShape<database::repository::User>},
    {.name = "set_user_grants",
     .area = Area::Admin,
     .needed = Access::Write,
     .handler = admin::h_set_grants,
     .writes = true,
     .args = &admin::kSetGrantsArgs,
     .reply = kUpdated},
    {.name = "set_user_active",
     .area = Area::Admin,
     .needed = Access::Write,
     .handler = admin::h_set_active,
     .writes = true,
     .args = &admin::kSetActiveArgs,
     .reply = kUpdated},
    {.name = "change_user_password",
     .area = Area::Admin,
     .needed = Access::Write,
     .handler = admin::h_change_password,
     .writes = true,
     .args = &admin::kChangePasswordArgs,
     .reply = kUpdated},
    {.name = "delete_user",
     .area = Area::Admin,
     .needed = Access::Write,
     .handler = admin::h_delete_user,
     .writes = true,
     .args = &admin::kDeleteUserArgs,
     .reply = kShape<models::Deleted>},
    {.name = "change_own_password",
     .area = Area::Money,
     .needed = Access::None,
     .handler = admin::h_change_own_password,
     .writes = true,
     .args = &admin::kChangeOwnPasswordArgs,
     .reply = kUpdated},
    {.name = "list_devices",
     .area = Area::Admin,
     .needed = Access::Read,
     .handler = devices::h_list_devices,
     .reply = kShape<std::vector<devices::Device>>},
    {.name = "revoke_device",
     .area = Area::Admin,
     .needed = Access::Write,
     .handler = devices::h_revoke_device,
     .writes = true,
     .args = &devices::kRevokeDeviceArgs,
     .reply = kShape<models::Revoked>},
    // Edit leases: no access here; each handler tests the kind's area itself.
    {.name = "lease_acquire",
     .area = Area::Money,
     .needed = Access::None,
     .handler = leases::h_acquire,
     .args = kLeaseArgs,
     .reply = kHeld},
    {.name = "lease_renew",
     .area = Area::Money,
     .needed = Access::None,
     .handler = leases::h_renew,
     .args = kLeaseArgs,
     .reply = kHeld},
    {.name = "lease_release",
     .area = Area::Money,
     .needed = Access::None,
     .handler = leases::h_release,
     .args = kLeaseArgs,
     .reply = kHeld},
    {.name = "lease_holders",
     .area = Area::Money,
     .needed = Access::None,
     .handler = leases::h_holders,
     .args = kShape<HoldersArgs>,
     .reply = kShape<std::vector<Holder>>},
    // News.
    {.name = "news_catch_up",
     .area = Area::Money,
     .needed = Access::None,
     .handler = news::h_catch_up,
     .args = kShape<CatchUpArgs>,
     .reply = kShape<WrittenCatchUp>},
    // Maintenance: closing and reopening may run while closed.
    {.name = "maintenance_close",
     .area = Area::Admin,
     .needed = Access::Write,
     .allowed_while_closed = true,
     .handler = maintenance::h_close,
     .writes = true,
     .reply = kSign},
    {.name = "maintenance_reopen",
     .area = Area::Admin,
     .needed = Access::Write,
     .allowed_while_closed = true,
     .handler = maintenance::h_reopen,
     .writes = true,
     .reply = kShape<models::Reopened>},
    {.name = "maintenance_status",
     .area = Area::Money,
     .needed = Access::None,
     .handler = maintenance::h_status,
     .reply = kSign},
};

using commands::kOperations;

// One handler per row of the operation table. The table is made in an object
// of its own, so here its length is known only at run time: handlers are
// generated for kMostOperations rows, and those past the table's end are
// never registered.
template <size_t... I>
constexpr std::array<Handler, sizeof...(I)> data_handlers(std::index_sequence<I...>) {
  return {&h_operation<I>...};
}
constexpr auto kDataHandlers = data_handlers(std::make_index_sequence<commands::kMostOperations>{});

std::vector<RegistryEntry> all_operations() {
  std::vector<RegistryEntry> out;
  out.reserve(kOperations.size() + std::size(kOwnOperations));
  for (size_t i = 0; i < kOperations.size(); ++i) {
    const auto& row = kOperations[i].row;
    if (!commands::on_road(row.roads, commands::Roads::Boundary)) continue;
    out.push_back(RegistryEntry{.name = row.name,
                                .area = row.area,
                                .needed = row.access,
                                .handler = kDataHandlers[i],
                                .writes = row.access == Access::Write});
  }
  for (const auto& own : kOwnOperations) out.push_back(own);
  return out;
}

}  // namespace

std::span<const RegistryEntry> operation_table() {
  static const std::vector<RegistryEntry> table = all_operations();
  return table;
}

Registry::Registry(std::span<const RegistryEntry> rows) : rows_(rows.begin(), rows.end()) {
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (!by_name_.emplace(rows_[i].name, i).second)
      throw std::logic_error("command \"" + std::string(rows_[i].name) + "\" registered twice");
  }
}

const RegistryEntry* Registry::find(std::string_view name) const {
  auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : &rows_[it->second];
}

Registry build_registry() { return Registry(operation_table()); }

commands::Catalogue own_operation_catalogue() {
  commands::Catalogue out;
  out.reserve(std::size(kOwnOperations));
  for (const auto& own : kOwnOperations) {
    commands::CatalogueRow row;
    row.name = std::string(own.name);
    row.road = commands::Road::Operation;
    row.area = own.area;
    row.access = own.needed;
    row.writes = own.writes;
    row.reply = own.reply != nullptr ? commands::kind_of_shape(*own.reply) : std::string("null");
    row.reply_shape = own.reply;
    row.args_record = own.args;
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace vk::boundary
