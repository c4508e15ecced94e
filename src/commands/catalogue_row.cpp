/*
 * Turns the operation declarations into catalogue rows, and spells model shapes in the command
 * grammar's kinds. operation_catalogue walks kOperationsOf<Describe>, whose entries pair a
 * declaration with a pointer to the make instantiation for its body. Calling that pointer takes
 * name, area, access and keys from the declaration, and argument kinds, shapes and usually the
 * reply from the body's types. Nothing is cached, so each call builds the rows afresh.
 */
#include "commands/catalogue_row.h"

#include <cstddef>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

#include "commands/operations.h"
#include "commands/value_kind.h"
#include "models/acknowledgement.h"

namespace vk::commands {

std::string_view road_name(Road road) {
  switch (road) {
    case Road::Operation:
      return "operation";
    case Road::Local:
      return "local";
    case Road::Sharing:
      return "sharing";
    case Road::Window:
      return "window";
  }
  // Reached only by a value outside the enumerators, which then reads as local.
  return "local";
}

std::string kind_of_shape(const models::Shape& s) {
  using Of = models::Shape::Of;
  switch (s.of) {
    case Of::String:
      return "string";
    case Of::Boolean:
      return "boolean";
    case Of::Integer:
    case Of::Number:
      return "number";
    case Of::Decimal:
      return "decimal";
    case Of::Date:
      return "date";
    case Of::Timestamp:
      return "timestamp";
    case Of::Json:
      return "json";
    case Of::Enum: {
      std::string out = "enum:";
      // The bar precedes every name but the first: names a and b give "enum:a|b", and no names
      // give "enum:".
      for (size_t i = 0; i < s.name_count; ++i) out += (i ? "|" : "") + std::string(s.names[i]);
      return out;
    }
    case Of::Optional:
      // Wrappers nest by recursion, so an optional list of strings becomes "optional:list:string".
      return "optional:" + kind_of_shape(*s.inner);
    case Of::List:
      return "list:" + kind_of_shape(*s.inner);
    case Of::Map:
      if (s.key == nullptr) return "map:" + kind_of_shape(*s.inner);
      break;
    case Of::Record:
      return "record:" + std::string(s.record().name);
    case Of::Unknown:
      break;
  }
  throw std::runtime_error("a shape the command grammar has no kind for");
}

namespace {

// The operation table made into catalogue rows: each row is made when the
// catalogue is asked for, from the declaration and the body's types.
struct Describe {
  struct Row {
    Declaration declaration;
    CatalogueRow (*describe)(const Declaration&) = nullptr;
  };

  template <auto Body>
  static consteval Row row(const Declaration& declaration) {
    // Only the address of make<Body> is taken here, which keeps the row a constant; the strings
    // and vectors are built when the pointer is called.
    return Row{declaration, &make<Body>};
  }

  template <class Tuple, size_t... I>
  static void keys_of(CatalogueRow& out, std::index_sequence<I...>) {
    // Both lists expand the same index sequence, so entry i of each describes argument i of the
    // body.
    out.key_kinds = {value_kind<std::tuple_element_t<I, Tuple>>()...};
    out.key_shapes = {&models::shape_of<std::tuple_element_t<I, Tuple>>...};
  }

  template <auto Body>
  static CatalogueRow make(const Declaration& decl) {
    using Traits = operation_detail::BodyTraits<decltype(Body)>;
    using R = typename Traits::result;
    using Tuple = typename Traits::args;
    CatalogueRow out;
    out.name = std::string(decl.name);
    // An operation without the Boundary road is listed as Local.
    out.road = on_road(decl.roads, Roads::Boundary) ? Road::Operation : Road::Local;
    out.area = decl.area;
    out.access = decl.access;
    // Empty entries are skipped, so keys holds just the named ones, in order.
    for (std::string_view k : boundary_keys(decl))
      if (!k.empty()) out.keys.emplace_back(k);
    keys_of<Tuple>(out, std::make_index_sequence<std::tuple_size_v<Tuple>>{});
    out.writes = decl.access == Access::Write;
    out.versioned = decl.books == Books::Update;
    // What write_bookkeeping answers in place of the body's result.
    if (decl.books == Books::Progress) {
      out.reply_as<models::Updated>();
    } else if (decl.books == Books::Delete && (std::is_void_v<R> || std::is_same_v<R, bool>)) {
      // A Delete body returning neither void nor bool misses this branch and keeps its own result
      // type as the reply.
      out.reply_as<models::Deleted>();
    } else {
      out.reply_as<R>();
    }
    return out;
  }
};

}  // namespace

Catalogue operation_catalogue() {
  Catalogue out;
  for (const auto& row : kOperationsOf<Describe>) out.push_back(row.describe(row.declaration));
  return out;
}

}  // namespace vk::commands
