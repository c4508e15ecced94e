#include "commands/operations.h"

#include <string>
#include <tuple>

#include "models/record_codec.h"

namespace vk::commands {

namespace operation_readers {
namespace {

struct Days {
  std::optional<int32_t> days;
  std::optional<int32_t> days_ahead;
  static const models::FieldTable<Days>& fields() {
    static const models::FieldTable<Days> s(
        "Days",
        {models::field("days", &Days::days), models::field("daysAhead", &Days::days_ahead)});
    return s;
  }
};

}  // namespace

std::any upcoming_days(const models::Json& args) {
  return std::tuple<std::optional<int32_t>>{models::decode<Days>(args).days};
}

std::any reminder_days(const models::Json& args) {
  const Days given = models::decode<Days>(args);
  return std::tuple<std::optional<int32_t>>{given.days_ahead ? given.days_ahead : given.days};
}

}  // namespace operation_readers

CommandTable data_commands() {
  CommandTable rows;
  for (const Operation& op : kOperations) {
    if (!on_road(op.row.roads, Roads::Local)) continue;
    CommandRow row;
    row.name = std::string(op.row.name);
    row.mode = Mode::Sync;
    for (const auto& key : op.row.keys)
      if (!key.empty()) row.keys.emplace_back(key);
    row.run = [&op](const AppHandle& app, const Payload& payload) {
      return op.run_local(app, payload, op.row);
    };
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace vk::commands
