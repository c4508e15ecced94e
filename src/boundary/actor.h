// Actor: who runs one boundary operation. Built per call by whoever runs it
// and only read by the boundary; it has no JSON form.
//
// An owner holds write on every area whatever grants were passed in; the
// local owner is the person at the computer that holds the budget.
#pragma once

#include <string>

#include "boundary/grants.h"

namespace vk::boundary {

struct Actor {
  std::string id;
  std::string display_name;
  Grants grants;
  bool is_owner = false;

  // When is_owner is true the given grants are replaced by Grants::all().
  Actor(std::string id, std::string display_name, bool is_owner, Grants grants);

  // id "local", name "This computer", owner, write everywhere.
  static Actor local_owner();

  Access access(Area area) const { return grants.get(area); }
};

}  // namespace vk::boundary
