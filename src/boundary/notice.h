// Notice: one change announced in the news.
//
//   record_changed  area, record_kind, record_id   (record_id "*" for many)
//   record_busy     area, record_kind, record_id, holder
//   record_freed    area, record_kind, record_id
//   people_changed  -
//   maintenance_on  closed_by
//   maintenance_off -
// The three record notices carry an area and reach only readers who may read
// it; the others carry none and reach everyone.
//
// JSON: {"kind": ..., the kind's fields}; written with sorted keys, as every
// result is.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "boundary/area.h"
#include "models/record_codec.h"

namespace vk::boundary {

enum class NoticeKind {
  RecordChanged,
  RecordBusy,
  RecordFreed,
  PeopleChanged,
  MaintenanceOn,
  MaintenanceOff
};

// A notice as JSON carries it: its kind and that kind's own fields, the
// others left out (Notice::to_json).
struct WrittenNotice {
  NoticeKind kind = NoticeKind::PeopleChanged;
  std::optional<Area> area;
  std::optional<std::string> record_kind;
  std::optional<std::string> record_id;
  std::optional<std::string> holder;
  std::optional<std::string> closed_by;
  static const models::FieldTable<WrittenNotice>& fields();
};

struct Notice {
  NoticeKind kind = NoticeKind::PeopleChanged;
  std::optional<Area> area;  // record notices only
  std::string record_kind;
  std::string record_id;
  std::string holder;     // record_busy
  std::string closed_by;  // maintenance_on

  static Notice record_changed(Area area, std::string record_kind, std::string record_id);
  static Notice record_busy(Area area, std::string record_kind, std::string record_id,
                            std::string holder);
  static Notice record_freed(Area area, std::string record_kind, std::string record_id);
  static Notice people_changed();
  static Notice maintenance_on(std::string closed_by);
  static Notice maintenance_off();

  WrittenNotice written() const;
  models::Json to_json() const;
  bool operator==(const Notice&) const = default;
};

}  // namespace vk::boundary

namespace vk::models {
template <>
struct EnumTraits<vk::boundary::NoticeKind> {
  static constexpr const char* type_name = "NoticeKind";
  static constexpr std::array names{"record_changed", "record_busy",    "record_freed",
                                    "people_changed", "maintenance_on", "maintenance_off"};
  static constexpr vk::boundary::NoticeKind fallback = vk::boundary::NoticeKind::PeopleChanged;
};
}  // namespace vk::models
