#include "boundary/actor.h"

namespace vk::boundary {

Actor::Actor(std::string id_, std::string display_name_, bool is_owner_, Grants grants_)
    : id(std::move(id_)),
      display_name(std::move(display_name_)),
      grants(is_owner_ ? Grants::all() : std::move(grants_)),
      is_owner(is_owner_) {}

Actor Actor::local_owner() { return Actor("local", "This computer", true, Grants::all()); }

}  // namespace vk::boundary
