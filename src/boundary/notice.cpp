#include "boundary/notice.h"

namespace vk::boundary {

Notice Notice::record_changed(Area area, std::string record_kind, std::string record_id) {
  Notice n;
  n.kind = NoticeKind::RecordChanged;
  n.area = area;
  n.record_kind = std::move(record_kind);
  n.record_id = std::move(record_id);
  return n;
}

Notice Notice::record_busy(Area area, std::string record_kind, std::string record_id,
                           std::string holder) {
  Notice n = record_changed(area, std::move(record_kind), std::move(record_id));
  n.kind = NoticeKind::RecordBusy;
  n.holder = std::move(holder);
  return n;
}

Notice Notice::record_freed(Area area, std::string record_kind, std::string record_id) {
  Notice n = record_changed(area, std::move(record_kind), std::move(record_id));
  n.kind = NoticeKind::RecordFreed;
  return n;
}

Notice Notice::people_changed() { return Notice{}; }

Notice Notice::maintenance_on(std::string closed_by) {
  Notice n;
  n.kind = NoticeKind::MaintenanceOn;
  n.closed_by = std::move(closed_by);
  return n;
}

Notice Notice::maintenance_off() {
  Notice n;
  n.kind = NoticeKind::MaintenanceOff;
  return n;
}

models::Json Notice::to_json() const {
  models::Json o = models::Json::object();
  auto record_fields = [&] {
    o["area"] = std::string(json_name(area.value_or(Area::Money)));
    o["record_kind"] = record_kind;
    o["record_id"] = record_id;
  };
  switch (kind) {
    case NoticeKind::RecordChanged:
      o["kind"] = "record_changed";
      record_fields();
      break;
    case NoticeKind::RecordBusy:
      o["kind"] = "record_busy";
      record_fields();
      o["holder"] = holder;
      break;
    case NoticeKind::RecordFreed:
      o["kind"] = "record_freed";
      record_fields();
      break;
    case NoticeKind::PeopleChanged:
      o["kind"] = "people_changed";
      break;
    case NoticeKind::MaintenanceOn:
      o["kind"] = "maintenance_on";
      o["closed_by"] = closed_by;
      break;
    case NoticeKind::MaintenanceOff:
      o["kind"] = "maintenance_off";
      break;
  }
  return o;
}

}  // namespace vk::boundary
