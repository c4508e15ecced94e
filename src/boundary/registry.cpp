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
#include "boundary/handlers_admin.h"
#include "boundary/handlers_devices.h"
#include "boundary/handlers_leases.h"
#include "boundary/handlers_news.h"
#include "boundary/lease_operations.h"
#include "boundary/maintenance_ops.h"
#include "boundary/maintenance_sign.h"
#include "boundary/news_catch_up.h"

namespace vk::boundary {
namespace {

// The shapes of the records some handlers read or write (tools/interface_tables).
constexpr const models::Shape* kLeaseArgs = &models::shape_of<LeaseArgs>;
constexpr const models::Shape* kHoldersArgs = &models::shape_of<HoldersArgs>;
constexpr const models::Shape* kHolders = &models::shape_of<std::vector<Holder>>;
constexpr const models::Shape* kCatchUpArgs = &models::shape_of<CatchUpArgs>;
constexpr const models::Shape* kSign = &models::shape_of<std::optional<ClosedSign>>;

// The operations of the boundary's own: name, area, needed, allowed while
// closed, handler, reply, writes, and the shapes of the arguments and the
// reply. Operations that need no access carry the area money, which no test
// consults. The data operations come before them, one row each in the
// operation table (commands/operations.h).
constexpr RegistryEntry kOwnOperations[] = {
    // Admin: people and paired computers. Changing one's own password needs no access.
    {"list_users", Area::Admin, Access::Read, false, admin::h_list_users, "list:record:Person"},
    {"create_user", Area::Admin, Access::Write, false, admin::h_create_user, "record:Person", true,
     &admin::kCreateUserArgs},
    {"set_user_grants", Area::Admin, Access::Write, false, admin::h_set_grants, "record:Updated",
     true, &admin::kSetGrantsArgs},
    {"set_user_active", Area::Admin, Access::Write, false, admin::h_set_active, "record:Updated",
     true, &admin::kSetActiveArgs},
    {"change_user_password", Area::Admin, Access::Write, false, admin::h_change_password,
     "record:Updated", true, &admin::kChangePasswordArgs},
    {"delete_user", Area::Admin, Access::Write, false, admin::h_delete_user, "record:Deleted", true,
     &admin::kDeleteUserArgs},
    {"change_own_password", Area::Money, Access::None, false, admin::h_change_own_password,
     "record:Updated", true, &admin::kChangeOwnPasswordArgs},
    {"list_devices", Area::Admin, Access::Read, false, devices::h_list_devices,
     "list:record:Device"},
    {"revoke_device", Area::Admin, Access::Write, false, devices::h_revoke_device, "record:Revoked",
     true, &devices::kRevokeDeviceArgs},
    // Edit leases: no access here; each handler tests the kind's area itself.
    {"lease_acquire", Area::Money, Access::None, false, leases::h_acquire, "record:Held", false,
     kLeaseArgs},
    {"lease_renew", Area::Money, Access::None, false, leases::h_renew, "record:Held", false,
     kLeaseArgs},
    {"lease_release", Area::Money, Access::None, false, leases::h_release, "record:Held", false,
     kLeaseArgs},
    {"lease_holders", Area::Money, Access::None, false, leases::h_holders, "", false, kHoldersArgs,
     kHolders},
    // News.
    {"news_catch_up", Area::Money, Access::None, false, news::h_catch_up, "record:CatchUpReply",
     false, kCatchUpArgs},
    // Maintenance: closing and reopening may run while closed.
    {"maintenance_close", Area::Admin, Access::Write, true, maintenance::h_close, "", true, nullptr,
     kSign},
    {"maintenance_reopen", Area::Admin, Access::Write, true, maintenance::h_reopen,
     "record:Reopened", true},
    {"maintenance_status", Area::Money, Access::None, false, maintenance::h_status, "", false,
     nullptr, kSign},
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
    out.push_back(RegistryEntry{
        row.name, row.area, row.access, false, kDataHandlers[i], {}, row.access == Access::Write});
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

}  // namespace vk::boundary
