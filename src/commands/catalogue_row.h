// CatalogueRow: what is known of one command the page can send, whichever
// road carries it, in one type. Each layer describes its own commands in
// this type beside its own table (the operation declarations, the area
// tables, the boundary's own operations, the sharing and keychain
// commands), and the composition root joins them into the program's one
// catalogue (lib/program.h), which the interface's tables are written from.
//
// A command table row (command_table.h) is a CatalogueRow with the means to
// run it; the operation declarations and the boundary's own rows stay the
// constant tables they are and are described in this type by their layer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "commands/value_kind.h"
#include "models/access.h"
#include "models/area.h"
#include "models/record_codec.h"

namespace vk::commands {

// How a command reaches what runs it:
//   Operation  a record operation of the budget, run through the boundary
//              (on this computer, or on the host for a joined computer) and
//              checked against the caller's grant for its area;
//   Local      a command of this computer's dispatcher alone;
//   Sharing    a dispatcher command of the sharing layer (hosting, pairing,
//              joining, and the router that sends an operation its way);
//   Window     a command the window answers itself (its plugins).
enum class Road : uint8_t { Operation, Local, Sharing, Window };

// "operation", "local", "sharing" or "window".
std::string_view road_name(Road road);

struct CatalogueRow {
  std::string name;
  Road road = Road::Local;
  // The area an operation belongs to and the access it needs; a command no
  // grant governs carries the area money and needs none.
  models::Area area = models::Area::Money;
  models::Access access = models::Access::None;
  // The payload keys, in decoding order, with the kind (value_kind.h) and
  // shape of each one's value.
  std::vector<std::string> keys;
  std::vector<std::string> key_kinds;
  std::vector<const models::Shape*> key_shapes;
  // Whether a call may change the budget. A row not marked counts as a
  // change, so a command added later errs on that side.
  bool writes = true;
  // The reply: the kind and shape of the C++ type it is written from (null
  // shape: a null reply). A reply a function writes as an OrderedJson has the
  // empty kind until its row names that type.
  std::string reply;
  const models::Shape* reply_shape = nullptr;
  // An update, which also takes the expected row version.
  bool versioned = false;
  // The record a boundary operation of its own reads its whole arguments as
  // (null: its arguments are the keys above, or none).
  const models::Shape* args_record = nullptr;

  // Names T as the type the reply is written from (T void: a null reply).
  template <class T>
  void reply_as() {
    reply = value_kind<T>();
    if constexpr (!std::is_void_v<T>) reply_shape = &models::shape_of<std::remove_cvref_t<T>>;
  }
};

using Catalogue = std::vector<CatalogueRow>;

// A shape as a kind of value_kind.h's grammar. Throws std::runtime_error
// for a shape the grammar has no kind for (a map with typed keys, Unknown).
std::string kind_of_shape(const models::Shape& shape);

// The catalogue rows of the operation declarations (operations.h), in their
// order: keys as the boundary reads them, the body's argument kinds, and the
// reply the boundary writes for the body's result.
Catalogue operation_catalogue();

// The rows of a command table, as they are (their road is each row's own).
template <class Rows>
Catalogue catalogue_of(const Rows& rows) {
  Catalogue out;
  out.reserve(rows.size());
  for (const auto& row : rows) out.push_back(static_cast<const CatalogueRow&>(row));
  return out;
}

}  // namespace vk::commands
