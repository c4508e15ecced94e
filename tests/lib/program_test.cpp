// The program's command table: the commands layer's own joined with the
// boundary's at the composition root.
#include "lib/program.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "boundary/registry.h"
#include "commands/dispatcher.h"

namespace vk::lib {
namespace {

using commands::Dispatcher;

TEST(DispatcherNames, TheProgramTableHoldsEachNameOnce) {
  auto table = program_commands();
  std::vector<std::string> names;
  for (const auto& row : table) names.push_back(row.name);
  // The application's own commands come first, in their order; every name
  // appears once.
  std::vector<std::string> app = {
      "init_app",    "get_location_warning", "dismiss_location_warning", "get_setting",
      "set_setting", "delete_setting",       "get_database_path"};
  ASSERT_GE(names.size(), app.size());
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + app.size()), app);
  std::set<std::string> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), names.size());
  EXPECT_TRUE(unique.count("boundary_invoke"));
  table.push_back(table.front());
  EXPECT_THROW(Dispatcher{table}, std::logic_error);
}

// The catalogue is what the interface is told of the commands: it must name
// exactly the commands something answers, once each, on the road that
// answers them, with a reply the interface can type.
TEST(Catalogue, NamesEveryAnsweredCommandOnceWithItsRoadAndReply) {
  using commands::Road;
  const commands::Catalogue all = catalogue();
  std::map<std::string, const commands::CatalogueRow*> by_name;
  for (const auto& row : all) {
    EXPECT_TRUE(by_name.emplace(row.name, &row).second) << row.name << " listed twice";
    EXPECT_FALSE(row.reply.empty()) << row.name << " has no reply kind";
    EXPECT_EQ(row.reply == "null", row.reply_shape == nullptr) << row.name;
    if (row.args_record == nullptr) EXPECT_EQ(row.key_kinds.size(), row.keys.size()) << row.name;
    EXPECT_EQ(row.key_shapes.size(), row.key_kinds.size()) << row.name;
  }

  // Every operation the boundary registers is there, on the operation road,
  // with the registry's area and access.
  std::set<std::string> registered;
  for (const auto& e : boundary::operation_table()) {
    registered.emplace(e.name);
    auto it = by_name.find(std::string(e.name));
    ASSERT_NE(it, by_name.end()) << e.name;
    EXPECT_EQ(it->second->road, Road::Operation) << e.name;
    EXPECT_EQ(it->second->area, e.area) << e.name;
    EXPECT_EQ(it->second->access, e.needed) << e.name;
  }
  // Every dispatcher command is there; those that are no operation keep the
  // road their table gave them.
  std::set<std::string> dispatched;
  for (const auto& row : program_commands()) {
    dispatched.insert(row.name);
    auto it = by_name.find(row.name);
    ASSERT_NE(it, by_name.end()) << row.name;
    if (!registered.count(row.name)) EXPECT_EQ(it->second->road, row.road) << row.name;
  }
  // And nothing is listed that nothing answers.
  for (const auto& row : all)
    EXPECT_TRUE(registered.count(row.name) || dispatched.count(row.name)) << row.name;

  struct Expect {
    const char* name;
    Road road;
    models::Area area;
    models::Access access;
    bool writes;
    bool versioned;
  };
  using models::Access;
  using models::Area;
  for (const Expect& e : std::vector<Expect>{
           {"get_accounts", Road::Operation, Area::Money, Access::Read, false, false},
           {"update_budget", Road::Operation, Area::Planning, Access::Write, true, true},
           {"list_users", Road::Operation, Area::Admin, Access::Read, false, false},
           {"maintenance_close", Road::Operation, Area::Admin, Access::Write, true, false},
           {"init_app", Road::Local, Area::Money, Access::None, true, false},
           {"get_bank_access_url", Road::Local, Area::Money, Access::None, false, false},
           {"boundary_invoke", Road::Sharing, Area::Money, Access::None, true, false},
           {"hosting_status", Road::Sharing, Area::Money, Access::None, false, false},
       }) {
    auto it = by_name.find(e.name);
    ASSERT_NE(it, by_name.end()) << e.name;
    const commands::CatalogueRow& row = *it->second;
    EXPECT_EQ(commands::road_name(row.road), commands::road_name(e.road)) << e.name;
    EXPECT_EQ(row.area, e.area) << e.name;
    EXPECT_EQ(row.access, e.access) << e.name;
    EXPECT_EQ(row.writes, e.writes) << e.name;
    EXPECT_EQ(row.versioned, e.versioned) << e.name;
  }
  // A boundary operation of its own reads one record; a declared one, keys.
  EXPECT_NE(by_name.at("create_user")->args_record, nullptr);
  EXPECT_EQ(by_name.at("get_account")->keys, std::vector<std::string>{"id"});
  EXPECT_EQ(by_name.at("get_account")->args_record, nullptr);
}

}  // namespace
}  // namespace vk::lib
