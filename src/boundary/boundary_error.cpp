#include "boundary/boundary_error.h"

#include <array>

#include "boundary/refusal_forms.h"

namespace vk::boundary {
namespace {

using models::Json;
using models::OrderedJson;

constexpr std::array<std::string_view, 7> kKindNames{
    "unknown_command", "denied", "stale", "busy", "maintenance", "invalid", "internal"};

const Json& member(const Json& v, const char* name) {
  auto it = v.find(name);
  if (it == v.end()) models::codec::missing_field(name);
  return *it;
}

std::string text_member(const Json& v, const char* name) {
  return models::Kind<std::string>::decode(member(v, name));
}

template <class T>
constexpr const models::Shape* kRefusalShape = &models::shape_of<T>;

// The members of each kind, in the order written.
constexpr RefusalMember kUnknownCommandMembers[] = {
    {"command", kRefusalShape<std::string>,
     [](const BoundaryError& e) { return OrderedJson(e.command()); }},
};
constexpr RefusalMember kDeniedMembers[] = {
    {"actor", kRefusalShape<std::string>,
     [](const BoundaryError& e) { return OrderedJson(e.actor()); }},
    {"area", kRefusalShape<Area>,
     [](const BoundaryError& e) { return OrderedJson(std::string(json_name(e.area()))); }},
    {"needed", kRefusalShape<Access>,
     [](const BoundaryError& e) { return OrderedJson(std::string(json_name(e.needed()))); }},
    {"held", kRefusalShape<Access>,
     [](const BoundaryError& e) { return OrderedJson(std::string(json_name(e.held()))); }},
};
constexpr RefusalMember kStaleMembers[] = {
    {"record", kRefusalShape<std::string>,
     [](const BoundaryError& e) { return OrderedJson(e.record()); }},
    {"expected", kRefusalShape<int64_t>,
     [](const BoundaryError& e) { return OrderedJson(e.expected()); }},
    {"actual", kRefusalShape<int64_t>,
     [](const BoundaryError& e) { return OrderedJson(e.actual()); }},
};
constexpr RefusalMember kBusyMembers[] = {
    {"record", kRefusalShape<std::string>,
     [](const BoundaryError& e) { return OrderedJson(e.record()); }},
    {"holder", kRefusalShape<std::string>,
     [](const BoundaryError& e) { return OrderedJson(e.holder()); }},
};
constexpr RefusalMember kMaintenanceMembers[] = {
    {"closed_by", kRefusalShape<std::string>,
     [](const BoundaryError& e) { return OrderedJson(e.closed_by()); }},
};
constexpr RefusalMember kMessageMembers[] = {
    {"message", kRefusalShape<std::string>,
     [](const BoundaryError& e) { return OrderedJson(e.message()); }},
};

constexpr RefusalForm kRefusalForms[] = {
    {ErrorKind::UnknownCommand, kUnknownCommandMembers},
    {ErrorKind::Denied, kDeniedMembers},
    {ErrorKind::Stale, kStaleMembers},
    {ErrorKind::Busy, kBusyMembers},
    {ErrorKind::Maintenance, kMaintenanceMembers},
    {ErrorKind::Invalid, kMessageMembers},
    {ErrorKind::Internal, kMessageMembers},
};
static_assert(std::size(kRefusalForms) == kKindNames.size());
static_assert([] {
  for (size_t k = 0; k < std::size(kRefusalForms); ++k)
    if (kRefusalForms[k].kind != static_cast<ErrorKind>(k)) return false;
  return true;
}());

}  // namespace

std::span<const RefusalForm> refusal_forms() { return kRefusalForms; }

std::string_view json_name(ErrorKind kind) { return kKindNames[static_cast<size_t>(kind)]; }

BoundaryError::BoundaryError(ErrorKind kind, std::string text1, std::string text2, Area area,
                             Access needed, Access held, int64_t expected, int64_t actual)
    : base::Error(make_sentence(kind, text1, text2, area, needed, held, expected, actual)),
      kind_(kind),
      text1_(std::move(text1)),
      text2_(std::move(text2)),
      area_(area),
      needed_(needed),
      held_(held),
      expected_(expected),
      actual_(actual) {}

std::string BoundaryError::make_sentence(ErrorKind kind, const std::string& text1,
                                         const std::string& text2, Area area, Access needed,
                                         Access held, int64_t expected, int64_t actual) {
  switch (kind) {
    case ErrorKind::UnknownCommand:
      return "\"" + text1 + "\" can only be run on the computer hosting this budget.";
    case ErrorKind::Denied:
      if (!text2.empty()) return text2;
      return text1 + " needs " + std::string(sentence_form(needed)) + " access to " +
             std::string(sentence_form(area)) + " to do that, but currently has " +
             std::string(sentence_form(held)) + ".";
    case ErrorKind::Stale:
      return "This " + text1 +
             " was changed by someone else while you were editing it (you started from version " +
             std::to_string(expected) + ", it is now version " + std::to_string(actual) +
             "). Reopen it to see their changes.";
    case ErrorKind::Busy:
      return text2 + " is editing this " + text1 + " right now.";
    case ErrorKind::Maintenance:
      return text1 +
             " has closed this budget for maintenance. You can still look at it, but changes are "
             "paused.";
    case ErrorKind::Invalid:
    case ErrorKind::Internal:
      return text1;
  }
  return text1;
}

BoundaryError BoundaryError::unknown_command(std::string command) {
  return {ErrorKind::UnknownCommand,
          std::move(command),
          {},
          Area::Money,
          Access::None,
          Access::None,
          0,
          0};
}
BoundaryError BoundaryError::denied(std::string actor, Area area, Access needed, Access held) {
  return {ErrorKind::Denied, std::move(actor), {}, area, needed, held, 0, 0};
}
BoundaryError BoundaryError::denied_because(std::string actor, Area area, Access needed,
                                            Access held, std::string sentence) {
  return {ErrorKind::Denied, std::move(actor), std::move(sentence), area, needed, held, 0, 0};
}
BoundaryError BoundaryError::stale(std::string record, int64_t expected, int64_t actual) {
  return {ErrorKind::Stale, std::move(record), {},       Area::Money,
          Access::None,     Access::None,      expected, actual};
}
BoundaryError BoundaryError::busy(std::string record, std::string holder) {
  return {ErrorKind::Busy,
          std::move(record),
          std::move(holder),
          Area::Money,
          Access::None,
          Access::None,
          0,
          0};
}
BoundaryError BoundaryError::maintenance(std::string closed_by) {
  return {ErrorKind::Maintenance, std::move(closed_by), {}, Area::Money,
          Access::None,           Access::None,         0,  0};
}
BoundaryError BoundaryError::invalid(std::string message) {
  return {ErrorKind::Invalid, std::move(message), {}, Area::Money,
          Access::None,       Access::None,       0,  0};
}
BoundaryError BoundaryError::internal(std::string message) {
  return {ErrorKind::Internal, std::move(message), {}, Area::Money,
          Access::None,        Access::None,       0,  0};
}

BoundaryError BoundaryError::malformed(std::string_view detail) {
  return invalid("Those details were not in the expected form: " + std::string(detail));
}
BoundaryError BoundaryError::unprepared(std::string_view detail) {
  return internal("Could not prepare the response: " + std::string(detail));
}
BoundaryError BoundaryError::unrecorded(std::string_view detail) {
  return internal("Could not record who made that change: " + std::string(detail));
}
BoundaryError BoundaryError::deleted(std::string_view record) {
  return invalid("That " + std::string(record) + " has been deleted.");
}
BoundaryError BoundaryError::record_id_too_long(size_t max) {
  return invalid("That record id is too long to hold for editing: at most " + std::to_string(max) +
                 " characters are allowed.");
}

OrderedJson BoundaryError::to_json() const {
  OrderedJson o = OrderedJson::object();
  o["kind"] = std::string(json_name(kind_));
  for (const RefusalMember& m : kRefusalForms[static_cast<size_t>(kind_)].members)
    o[std::string(m.key)] = m.write(*this);
  return o;
}

BoundaryError BoundaryError::from_json(const Json& v) {
  if (!v.is_object()) models::codec::invalid_type(v, "internally tagged enum BoundaryError");
  std::string tag = text_member(v, "kind");
  size_t k = 0;
  while (k < kKindNames.size() && kKindNames[k] != tag) ++k;
  if (k == kKindNames.size())
    models::codec::unknown_variant(
        tag, std::vector<std::string_view>(kKindNames.begin(), kKindNames.end()));
  switch (static_cast<ErrorKind>(k)) {
    case ErrorKind::UnknownCommand:
      return unknown_command(text_member(v, "command"));
    case ErrorKind::Denied: {
      std::string actor = text_member(v, "actor");
      Area area = models::Kind<Area>::decode(member(v, "area"));
      Access needed = models::Kind<Access>::decode(member(v, "needed"));
      Access held = models::Kind<Access>::decode(member(v, "held"));
      return denied(std::move(actor), area, needed, held);
    }
    case ErrorKind::Stale: {
      std::string record = text_member(v, "record");
      int64_t expected = models::Kind<int64_t>::decode(member(v, "expected"));
      int64_t actual = models::Kind<int64_t>::decode(member(v, "actual"));
      return stale(std::move(record), expected, actual);
    }
    case ErrorKind::Busy: {
      std::string record = text_member(v, "record");
      return busy(std::move(record), text_member(v, "holder"));
    }
    case ErrorKind::Maintenance:
      return maintenance(text_member(v, "closed_by"));
    case ErrorKind::Invalid:
      return invalid(text_member(v, "message"));
    case ErrorKind::Internal:
      return internal(text_member(v, "message"));
  }
  models::codec::invalid_type(v, "internally tagged enum BoundaryError");
}

bool BoundaryError::operator==(const BoundaryError& o) const {
  return kind_ == o.kind_ && text1_ == o.text1_ && text2_ == o.text2_ && area_ == o.area_ &&
         needed_ == o.needed_ && held_ == o.held_ && expected_ == o.expected_ &&
         actual_ == o.actual_;
}

}  // namespace vk::boundary
