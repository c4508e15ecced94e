/*
 * Builds notices through one factory for each kind and turns them into their JSON form. A Notice
 * keeps plain strings that stay empty where unused; written() copies only the kind's own fields
 * into optionals, and the field table drops the absent ones. A field filled in on the wrong kind
 * therefore does not reach the JSON.
 */
#include "boundary/notice.h"

namespace vk::boundary {

// The kind is the one field without omit_when_absent, so it is written for every notice.
const models::FieldTable<WrittenNotice>& WrittenNotice::fields() {
  using models::field;
  static const models::FieldTable<WrittenNotice> s{
      "Notice",
      {field("kind", &WrittenNotice::kind), field("area", &WrittenNotice::area).omit_when_absent(),
       field("record_kind", &WrittenNotice::record_kind).omit_when_absent(),
       field("record_id", &WrittenNotice::record_id).omit_when_absent(),
       field("holder", &WrittenNotice::holder).omit_when_absent(),
       field("closed_by", &WrittenNotice::closed_by).omit_when_absent()}};
  return s;
}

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
  // record_changed fills the three fields the record notices share; the kind it set is then
  // overwritten.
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

// A default Notice already has this kind and no area, so nothing needs setting.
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

WrittenNotice Notice::written() const {
  WrittenNotice w;
  w.kind = kind;
  switch (kind) {
    case NoticeKind::RecordBusy:
      // A busy notice has the holder on top of the shared record fields, hence the fall through to
      // them.
      w.holder = holder;
      [[fallthrough]];
    case NoticeKind::RecordChanged:
    case NoticeKind::RecordFreed:
      // The record factories set an area, so Money stands in only for a record notice put together
      // without one, and the key is written either way.
      w.area = area.value_or(Area::Money);
      w.record_kind = record_kind;
      w.record_id = record_id;
      break;
    case NoticeKind::MaintenanceOn:
      w.closed_by = closed_by;
      break;
    case NoticeKind::PeopleChanged:
    // Nothing but the kind is written for these two, as in {"kind": "maintenance_off"}.
    case NoticeKind::MaintenanceOff:
      break;
  }
  return w;
}

models::Json Notice::to_json() const { return models::encode_sorted(written()); }

}  // namespace vk::boundary
