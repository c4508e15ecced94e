// The members a refusal of each kind writes after "kind" (BoundaryError::
// to_json): each member's key, its shape and how it is written. to_json
// writes from these rows, and the tool that types refusals in the
// interface's language (tools/interface_tables) reads them, so the page's
// type of a refusal is the one written here.
#pragma once

#include <span>
#include <string_view>

#include "boundary/boundary_error.h"

namespace vk::boundary {

struct RefusalMember {
  std::string_view key;
  const models::Shape* shape;
  models::OrderedJson (*write)(const BoundaryError&);
};

struct RefusalForm {
  ErrorKind kind;
  std::span<const RefusalMember> members;
};

// One form per kind, in ErrorKind's order; they live as long as the program.
std::span<const RefusalForm> refusal_forms();

}  // namespace vk::boundary
