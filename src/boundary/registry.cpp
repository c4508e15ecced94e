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

// The operations of the boundary's own: name, area, needed, allowed while
// closed, handler, writes, and the shapes of the arguments and the reply.
// Operations that need no access carry the area money, which no test
// consults. The data operations come before them, one row each in the
// operation table (commands/operations.h).
constexpr RegistryEntry kOwnOperations[] = {
    // Admin: people and paired computers. Changing one's own password needs no access.
    {"list_users", Area::Admin, Access::Read, false, admin::h_list_users, false, nullptr,
     kShape<std::vector<Person>>},
    {"create_user", Area::Admin, Access::Write, false, admin::h_create_user, true,
     &admin::kCreateUserArgs, kShape<database::repository::User>},
    {"set_user_grants", Area::Admin, Access::Write, false, admin::h_set_grants, true,
     &admin::kSetGrantsArgs, kUpdated},
    {"set_user_active", Area::Admin, Access::Write, false, admin::h_set_active, true,
     &admin::kSetActiveArgs, kUpdated},
    {"change_user_password", Area::Admin, Access::Write, false, admin::h_change_password, true,
     &admin::kChangePasswordArgs, kUpdated},
    {"delete_user", Area::Admin, Access::Write, false, admin::h_delete_user, true,
     &admin::kDeleteUserArgs, kShape<models::Deleted>},
    {"change_own_password", Area::Money, Access::None, false, admin::h_change_own_password, true,
     &admin::kChangeOwnPasswordArgs, kUpdated},
    {"list_devices", Area::Admin, Access::Read, false, devices::h_list_devices, false, nullptr,
     kShape<std::vector<devices::Device>>},
    {"revoke_device", Area::Admin, Access::Write, false, devices::h_revoke_device, true,
     &devices::kRevokeDeviceArgs, kShape<models::Revoked>},
    // Edit leases: no access here; each handler tests the kind's area itself.
    {"lease_acquire", Area::Money, Access::None, false, leases::h_acquire, false, kLeaseArgs,
     kHeld},
    {"lease_renew", Area::Money, Access::None, false, leases::h_renew, false, kLeaseArgs, kHeld},
    {"lease_release", Area::Money, Access::None, false, leases::h_release, false, kLeaseArgs,
     kHeld},
    {"lease_holders", Area::Money, Access::None, false, leases::h_holders, false,
     kShape<HoldersArgs>, kShape<std::vector<Holder>>},
    // News.
    {"news_catch_up", Area::Money, Access::None, false, news::h_catch_up, false,
     kShape<CatchUpArgs>, kShape<WrittenCatchUp>},
    // Maintenance: closing and reopening may run while closed.
    {"maintenance_close", Area::Admin, Access::Write, true, maintenance::h_close, true, nullptr,
     kSign},
    {"maintenance_reopen", Area::Admin, Access::Write, true, maintenance::h_reopen, true, nullptr,
     kShape<models::Reopened>},
    {"maintenance_status", Area::Money, Access::None, false, maintenance::h_status, false, nullptr,
     kSign},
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
    out.push_back(RegistryEntry{row.name, row.area, row.access, false, kDataHandlers[i],
                                row.access == Access::Write});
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
